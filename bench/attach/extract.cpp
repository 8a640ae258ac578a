// Our side of the docx comparisons, as small as the floor's program: a document's text to
// standard output, as docx2txt gives it. With --memory the file is first read whole into memory
// and the archive opened from there, as the reader once did, for the figures before and after.
#include <cstdio>
#include <cstring>

#include "attach/file_read.hpp"
#include "attach/package_text.hpp"

int main(int argc, char** argv) {
  const bool memory = argc == 3 && std::strcmp(argv[1], "--memory") == 0;
  if (argc != 2 && !memory) return 2;
  const char* path = argv[argc - 1];
  std::expected<std::string, std::string> text;
  if (memory) {
    auto bytes = corvane::attach::read_whole(path, corvane::attach::package_limit);
    if (!bytes) return 1;
    text = corvane::attach::package_text_from(*bytes, "docx");
  } else {
    text = corvane::attach::package_text(path, "docx");
  }
  if (!text) return 1;
  return std::fwrite(text->data(), 1, text->size(), stdout) == text->size() ? 0 : 1;
}
