/*
 * Makes a document from a request and puts it on disk. make_document picks a writer by tool name,
 * lays the parts it returns over the stored template and passes the finished bytes to
 * write_package, which settles the destination and replaces the file. The package is complete in
 * memory before write_package runs, so an earlier failure leaves the disk untouched. Errors go up
 * as text for the user.
 */
#include "docgen/document.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/errno_text.hpp"
#include "docgen/output_file.hpp"

namespace corvane::docgen {

std::string document_summary(std::string_view text) { return document_summary(parse_markdown(text)); }

std::string document_summary(const std::vector<MdBlock>& blocks) {
  std::size_t paragraphs = 0, tables = 0;
  // The conditional names one of the two counters, and that one is incremented. Headings and list
  // items count as paragraphs: a heading, two bullets and a table give 3 and 1.
  for (const auto& block : blocks) ++(std::holds_alternative<Table>(block) ? tables : paragraphs);
  if (tables == 0) return fmt::format("문단 {}개", paragraphs);
  return fmt::format("문단 {}개, 표 {}개", paragraphs, tables);
}

std::expected<void, std::string> write_package(const std::string& path, std::string_view bytes) {
  const auto destination = document_destination(path);
  if (!destination) return std::unexpected(destination.error());
  if (auto made = make_parent_folders(*destination); !made)
    return std::unexpected(fmt::format("폴더를 못 만들었어요: {}", errno_text(made.error())));
  // The most specific explanation wins: a refusal that brings its own text, then one about the
  // folder, then a file held open, and the bare system error last.
  if (auto written = replace_file(*destination, bytes); !written) {
    if (!written.error().trash_refused.empty()) return std::unexpected(std::move(written.error().trash_refused));
    if (auto refused = folder_refused_text(*destination, written.error().error)) return std::unexpected(std::move(*refused));
    if (is_held_elsewhere(written.error().error))
      return std::unexpected(std::string("그 파일이 열려 있어서 못 썼어요. 닫고 다시 하거나 다른 이름으로 할게요."));
    return std::unexpected(fmt::format("파일을 못 만들었어요: {}", errno_text(written.error().error)));
  }
  return {};
}

std::expected<std::string, std::string> make_document(const DocRequest& request) {
  std::expected<PackageChanges, std::string> changes;
  TemplatePackage package;
  std::string summary;
  if (request.tool == "make_pptx") {
    changes = pptx_changes(request.slides, request.title);
    package = pptx_template();
    summary = fmt::format("슬라이드 {}장", request.slides.size());
  } else {
    // A title alone is enough for a document; only both blank is refused.
    if (utf8::is_blank(request.text) && utf8::is_blank(request.title))
      return std::unexpected(std::string("text가 비었어요. 내용을 마크다운(# 제목, - 목록, | 표 |)으로 주세요."));
    // One parse serves the writer and the summary, which counts the same blocks.
    const auto blocks = parse_markdown(request.text);
    // The first row stands for the table's width, so a table needs at least one row here. 60
    // columns pass, 61 are refused before a writer runs.
    for (const auto& block : blocks)
      if (const auto* table = std::get_if<Table>(&block); table != nullptr && table->rows.front().size() > max_table_columns)
        return std::unexpected(fmt::format("표가 너무 넓어요 (최대 {}칸). 칸을 줄이거나 표를 나눠 주세요.", max_table_columns));
    if (request.tool == "make_docx") {
      changes = docx_changes(request.title, blocks);
      package = word_template();
    } else {
      changes = hwpx_changes(request.title, blocks, hwpx_id_seed());
      package = hwpx_template();
    }
    summary = document_summary(blocks);
  }
  if (!changes) return std::unexpected(changes.error());
  auto bytes = repack_template(package, *changes);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto written = write_package(request.path, *bytes); !written) return std::unexpected(written.error());
  return summary;
}

}  // namespace corvane::docgen
