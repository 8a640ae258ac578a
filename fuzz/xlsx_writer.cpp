// The Excel writer on any grid of cell texts: the cell rules and formula prefixes, then the
// workbook written by libxlsxwriter, which must open again through our own attachment reader.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "attach/package_text.hpp"
#include "docgen/xlsx_writer.hpp"
#include "support.hpp"

using namespace corvane;
using namespace corvane::docgen;
using fuzz::require;

namespace {

constexpr std::string_view no_text = "안에서 글을 찾지 못했어요";

// One folder of our own for the whole run, removed at its end. The path is never freed: the
// removal runs at exit, after static objects may be gone.
const std::string& work_dir() {
  static const std::string* dir = [] {
    // Memory-backed when the machine has it: the writer syncs its file, and a disk busy with
    // other work would make that sync, not the writer, the slow part of a run.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                                  : std::filesystem::temp_directory_path();
    std::string pattern = (base / "corvane-fuzz-xlsx-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fuzz::fail("a temporary folder");
    auto* kept = new std::string(pattern);
    std::atexit([] { std::error_code ignored; std::filesystem::remove_all(work_dir(), ignored); });
    return kept;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The tool's cells come out of JSON, so they are UTF-8; rows by line, cells by tab.
  const std::string text = utf8::lossy(fuzz::as_text(data, size));
  SheetRows rows(1);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\t') continue;
    rows.back().push_back(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\n') rows.emplace_back();
    start = i + 1;
  }
  for (const auto& row : rows)
    for (const auto& cell : row) {
      const auto typed = classify_cell(cell);
      if (typed.kind == cell_kind::formula) require(utf8::is_valid(with_future_prefixes(typed.text)), "a formula stays UTF-8");
      (void)display_width(cell);
    }

  const std::string path = work_dir() + "/sheet.xlsx";
  auto written = make_xlsx(path, rows);
  if (!written) {
    require(!written.error().empty(), "a refused sheet says why");
    return 0;
  }
  auto read = attach::package_text(path, "xlsx");
  if (!read) require(read.error() == no_text, "a written workbook opens again");
  else require(utf8::is_valid(*read), "a written workbook's text is UTF-8");
  return 0;
}
