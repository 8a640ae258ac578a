// Run by the log test with some standard streams closed: opens the file named on its command
// line (the lowest free descriptor, so 2 when only standard error is closed), logs many lines,
// then writes one mark of its own into the file. The file must hold the mark alone.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/log.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 65;
  for (int i = 0; i < 1000; ++i) corvane::log_line("line " + std::to_string(i));
  constexpr std::string_view mark = "mark\n";
  return ::write(fd, mark.data(), mark.size()) == ssize_t(mark.size()) ? 0 : 66;
}
