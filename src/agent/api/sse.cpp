#include "agent/api/sse.hpp"

#include <cstdint>
#include <cstring>

#include "base/utf8.hpp"

namespace corvane::api {
namespace {

// How many bytes at the end of `s` are the start of a character that the next piece may finish.
std::size_t cut_character(std::string_view s) {
  const std::size_t from = s.size() > 3 ? s.size() - 3 : 0;
  for (std::size_t i = s.size(); i-- > from;) {
    const auto lead = static_cast<std::uint8_t>(s[i]);
    if (lead < 0x80) return 0;
    if (lead < 0xC2) continue;  // a continuation byte: look further back
    if (lead > 0xF4) return 0;
    // Ran out of bytes before the sequence went wrong: it may still complete.
    const utf8::Scalar sc = utf8::decode(s.substr(i));
    return !sc.valid && sc.size == s.size() - i ? s.size() - i : 0;
  }
  return 0;
}

}  // namespace

void sse_reader::feed(std::string_view bytes) {
  if (overflowed_ || bytes.empty()) return;
  std::string joined;
  if (!carry_.empty()) {
    joined = std::move(carry_);
    carry_.clear();
    joined.append(bytes);
    bytes = joined;
  }
  // A cut character, or a "\r" whose "\n" may come next, waits for the next piece.
  std::size_t keep = cut_character(bytes);
  if (keep == 0 && bytes.back() == '\r') keep = 1;
  carry_.assign(bytes.substr(bytes.size() - keep));
  append_decoded(bytes.substr(0, bytes.size() - keep));
}

void sse_reader::append_decoded(std::string_view bytes) {
  if (bytes.empty()) return;
  std::string fixed;
  if (!utf8::is_valid(bytes)) {
    fixed = utf8::lossy(bytes);
    bytes = fixed;
  }
  // "\r\n" becomes "\n": copy the stretches between them whole.
  for (;;) {
    const std::size_t cr = bytes.find("\r\n");
    if (cr == std::string_view::npos) break;
    text_.append(bytes.substr(0, cr));
    bytes.remove_prefix(cr + 1);
  }
  text_.append(bytes);
  if (text_.size() - read_ > max_event_bytes && text_.find("\n\n", searched_) == std::string::npos) {
    overflowed_ = true;
    text_.clear();
    read_ = searched_ = 0;
  }
}

bool sse_reader::next(std::string_view& data) {
  data = {};
  if (overflowed_) return false;
  const std::size_t end = text_.find("\n\n", searched_ > read_ ? searched_ : read_);
  if (end == std::string::npos) {
    searched_ = text_.size() > read_ ? text_.size() - 1 : read_;
    // Keep the buffer from growing by what was handed out already.
    if (read_ > 0 && read_ >= text_.size() / 2) {
      text_.erase(0, read_);
      searched_ -= read_;
      read_ = 0;
    }
    return false;
  }
  std::string_view event(text_.data() + read_, end - read_);
  read_ = end + 2;
  searched_ = read_;
  // Most events have one data line: it is handed out where it lies. Only more are joined.
  std::size_t lines = 0;
  for (std::size_t pos = 0; pos <= event.size();) {
    std::size_t nl = event.find('\n', pos);
    if (nl == std::string_view::npos) nl = event.size();
    std::string_view line = event.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.size() < 5 || !line.starts_with("data:")) continue;
    line.remove_prefix(5);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (lines == 0) {
      data = line;
    } else {
      if (lines == 1) joined_.assign(data);
      joined_.push_back('\n');
      joined_.append(line);
      data = joined_;
    }
    ++lines;
  }
  return true;
}

}  // namespace corvane::api
