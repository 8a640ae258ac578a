#pragma once
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

namespace corvane::attach {

// A growable byte buffer for inflated data whose size is only known at the end. Growing never
// zero-fills, and glibc's realloc moves large blocks by remapping pages instead of copying,
// which std::string cannot do; inflating tens of megabytes costs one pass, not several.
class byte_buffer {
 public:
  // Room for at least `n` bytes; false when memory runs out (the contents stay).
  bool reserve(size_t n) {
    if (n <= capacity_) return true;
    void* grown = std::realloc(data_.get(), n);
    if (!grown) return false;
    (void)data_.release();
    data_.reset(static_cast<char*>(grown));
    capacity_ = n;
    return true;
  }
  char* data() { return data_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  void set_size(size_t n) { size_ = n; }  // n <= capacity()
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  struct free_deleter {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, free_deleter> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace corvane::attach
