// The floor of the docx comparisons: libzip opening the file and inflating one entry to its end,
// the bytes thrown away; a program that links nothing else.
#include <zip.h>

#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  zip_t* za = zip_open(argv[1], ZIP_RDONLY, nullptr);
  if (!za) return 1;
  zip_file_t* file = zip_fopen(za, argv[2], 0);
  if (!file) return 1;
  std::vector<char> buffer(256 * 1024);
  zip_int64_t n;
  zip_uint64_t total = 0;
  while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0) total += zip_uint64_t(n);
  zip_fclose(file);
  zip_discard(za);
  return n == 0 && total > 0 ? 0 : 1;
}
