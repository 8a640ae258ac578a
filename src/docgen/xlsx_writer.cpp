#include "docgen/xlsx_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/errno_text.hpp"
#include "docgen/output_file.hpp"
#include "docgen/package.hpp"
#include "platform/late/xlsxwriter.hpp"

namespace corvane::docgen {
namespace {

constexpr std::string_view held_elsewhere =
    "그 파일이 엑셀에 열려 있어서 못 썼어요. 닫고 다시 하거나 다른 이름으로 할게요.";
// Why the workbook could not be written at `file` (the target or the staged file beside it).
std::string write_failed_text(const std::string& file, int error) {
  if (auto refused = folder_refused_text(file, error)) return std::move(*refused);
  if (is_held_elsewhere(error)) return std::string(held_elsewhere);
  return fmt::format("엑셀 파일을 못 만들었어요: {}", errno_text(error));
}

// Excel's default column width; narrower contents leave the column as it is.
constexpr double default_width = 8.43;
constexpr double max_width = 255;

// libxlsxwriter is bound on first use; every call below comes after make_xlsx checked that it
// loaded.
const platform::xlsxwriter_library& lx() { return *platform::xlsxwriter(); }

struct workbook_closer {
  void operator()(lxw_workbook* wb) const {
    if (wb != nullptr) lx().workbook_close(wb);
  }
};

// The text Excel's General format shows for a number.
std::string shown_number(double value) { return fmt::format("{}", value); }

constexpr std::string_view sheet_entry = "xl/worksheets/sheet1.xml";

// libxlsxwriter stores 0 as the last result of every formula. A reader that trusts stored
// results shows that 0: LibreOffice does, by default, for files that name Excel as their maker.
// A formula without a stored result is computed on opening by every reader, Excel included
// (the workbook also asks it to recalculate everything).
std::expected<void, std::string> drop_formula_results(staged_file& staged) {
  std::ifstream in(staged.path(), std::ios::binary);
  if (!in) return std::unexpected(fmt::format("엑셀 파일을 못 만들었어요: {}", errno_text(errno)));
  const std::string package((std::istreambuf_iterator<char>(in)), {});
  auto sheet = template_entry(package, sheet_entry);
  if (!sheet) return std::unexpected(fmt::format("엑셀 파일을 못 만들었어요: {}", sheet.error()));
  constexpr std::string_view cached = "</f><v>0</v>";
  std::string cleared;
  cleared.reserve(sheet->size());
  std::size_t from = 0;
  for (auto at = sheet->find(cached); at != std::string::npos; at = sheet->find(cached, from)) {
    cleared.append(*sheet, from, at - from).append("</f>");
    from = at + cached.size();
  }
  cleared.append(*sheet, from);
  PackageChanges changes;
  changes.replaced.emplace(sheet_entry, std::move(cleared));
  auto repacked = repack_template(package, changes);
  if (!repacked) return std::unexpected(fmt::format("엑셀 파일을 못 만들었어요: {}", repacked.error()));
  if (auto written = staged.write(*repacked); !written)
    return std::unexpected(write_failed_text(staged.path(), written.error()));
  return {};
}

}  // namespace

std::expected<std::string, std::string> make_xlsx(const std::string& path, const SheetRows& rows) {
  const bool no_cells = std::all_of(rows.begin(), rows.end(), [](const auto& row) { return row.empty(); });
  if (no_cells) return std::unexpected(std::string(R"(rows가 비었어요. [["이름","점수"],["김","90"]] 모양으로 주세요.)"));
  const bool too_wide =
      std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.size() > max_sheet_columns; });
  if (rows.size() > max_sheet_rows || too_wide)
    return std::unexpected(fmt::format("표가 너무 커요 (최대 {}줄 × {}칸).", max_sheet_rows, max_sheet_columns));

  if (!platform::xlsxwriter())
    return std::unexpected(std::string("엑셀 파일을 만드는 라이브러리(libxlsxwriter)를 불러오지 못했어요."));
  const auto destination = document_destination(path);
  if (!destination) return std::unexpected(destination.error());
  if (auto made = make_parent_folders(*destination); !made)
    return std::unexpected(fmt::format("폴더를 못 만들었어요: {}", errno_text(made.error())));
  // libxlsxwriter writes by name: it gets a new file beside the target, renamed over it once
  // the workbook is complete, so a failed save never leaves a broken file in its place.
  auto staged = staged_file::beside(*destination);
  if (!staged) return std::unexpected(write_failed_text(*destination, staged.error()));

  std::unique_ptr<lxw_workbook, workbook_closer> workbook(lx().workbook_new(staged->path().c_str()));
  if (!workbook) return std::unexpected(fmt::format("엑셀 파일을 못 만들었어요: {}", lx().lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)));
  lxw_worksheet* sheet = lx().workbook_add_worksheet(workbook.get(), nullptr);
  if (sheet == nullptr) return std::unexpected(fmt::format("엑셀 파일을 못 만들었어요: {}", lx().lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)));

  std::vector<std::size_t> widths(max_sheet_columns, 0);
  std::size_t written = 0, formulas = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const auto cell = classify_cell(rows[r][c]);
      const auto row = static_cast<lxw_row_t>(r);
      const auto col = static_cast<lxw_col_t>(c);
      lxw_error error = LXW_NO_ERROR;
      switch (cell.kind) {
        case cell_kind::skip:
          continue;
        case cell_kind::formula:
          error = lx().worksheet_write_formula(sheet, row, col, cell.text.c_str(), nullptr);
          ++formulas;
          break;
        case cell_kind::number:
          error = lx().worksheet_write_number(sheet, row, col, cell.number, nullptr);
          widths[c] = std::max(widths[c], shown_number(cell.number).size());
          break;
        case cell_kind::text:
          error = lx().worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr);
          widths[c] = std::max(widths[c], display_width(cell.text));
          break;
      }
      if (error != LXW_NO_ERROR) return std::unexpected(fmt::format("칸을 못 썼어요: {}", lx().lxw_strerror(error)));
      ++written;
    }
  }
  // Fitted to the written texts and numbers; a formula's value is unknown until Excel computes
  // it, so formulas leave their column as it is.
  for (std::size_t c = 0; c < widths.size(); ++c) {
    const double width = std::min(max_width, double(widths[c]) + 1.5);
    if (widths[c] > 0 && width > default_width)
      lx().worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
  }

  errno = 0;
  const lxw_error saved = lx().workbook_close(workbook.release());
  if (saved != LXW_NO_ERROR) {
    const int error = errno;
    if (auto refused = folder_refused_text(staged->path(), error)) return std::unexpected(std::move(*refused));
    if (is_held_elsewhere(error)) return std::unexpected(std::string(held_elsewhere));
    return std::unexpected(fmt::format("엑셀 파일을 못 만들었어요: {}", lx().lxw_strerror(saved)));
  }
  if (formulas > 0)
    if (auto dropped = drop_formula_results(*staged); !dropped) return std::unexpected(dropped.error());
  if (auto committed = staged->commit(); !committed) {
    if (!committed.error().trash_refused.empty()) return std::unexpected(std::move(committed.error().trash_refused));
    return std::unexpected(write_failed_text(*destination, committed.error().error));
  }
  return fmt::format("{}에 {}칸 썼어요.", path, written);
}

}  // namespace corvane::docgen
