#include "shell/page_store.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace corvane {

page_store::page_store() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

page_store::~page_store() {
  if (fd_ >= 0) close(fd_);
}

void page_store::signal() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // Full only after 2^64 - 2 changes with no drain: the descriptor is readable then anyway.
  [[maybe_unused]] auto written = write(fd_, &one, sizeof one);
}

void page_store::drain() {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] auto got = read(fd_, &count, sizeof count);
}

}  // namespace corvane
