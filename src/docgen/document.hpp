#pragma once
// The document tools' entry: a Word, HWPX or PowerPoint file made from its stored template.
#include <expected>
#include <string>
#include <vector>

#include "docgen/writers.hpp"
#include "docgen/xlsx_writer.hpp"

namespace corvane::docgen {

struct DocRequest {
  std::string tool;  // "make_docx", "make_hwpx" or "make_pptx"
  std::vector<Slide> slides;  // make_pptx only
  std::string title;
  std::string text;  // Markdown; not used by make_pptx
  std::string path;  // already resolved, with its extension
};

// The widest table a Word or HWPX document takes: past it a column of the A4 page is narrower
// than a character even in the smaller text wide tables get, and Word keeps only 63.
inline constexpr std::size_t max_table_columns = 60;

// Builds the package in memory and writes it as the whole file (creating missing parent
// folders; through a symbolic link only as document_destination allows); returns the Korean
// summary ("문단 3개", "문단 4개, 표 2개", "슬라이드 5장") or the Korean error text. Refuses
// tables wider than max_table_columns. Writes at most one file, and nothing when the request
// fails before.
// Blocking; safe to run on several threads at once.
std::expected<std::string, std::string> make_document(const DocRequest& request);

// The summary of a Word or HWPX document: its blocks other than tables, and its tables.
std::string document_summary(std::string_view text);
std::string document_summary(const std::vector<MdBlock>& blocks);

// Writes the package bytes in place of the file at `path` (folders first); the error is the
// Korean text for the user. Shared with the Excel writer's texts by the caller's choice of words.
std::expected<void, std::string> write_package(const std::string& path, std::string_view bytes);

}  // namespace corvane::docgen
