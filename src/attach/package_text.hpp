#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// Text of ZIP-based documents: docx, pptx, xlsx (Office Open XML) and hwpx.
namespace corvane::attach {

// A package's text stops once it passes this many bytes: it is cut after the first character
// past them, and nothing further is inflated. The attachment keeps far fewer characters than that
// (truncate_text), so the cut never shows.
inline constexpr size_t package_output_stop = 240'000;

struct inflate_caps {
  // One inflated entry (or section) larger than this counts as damaged.
  uint64_t entry = 128ull << 20;
  // All inflated bytes of one file; past it no further entry is read, so a directory that
  // names one huge entry thousands of times cannot keep the reader busy.
  uint64_t total = 512ull << 20;
};

// `ext` is the lower-case extension: "docx", "pptx", "hwpx"; anything else reads as xlsx.
std::expected<std::string, std::string> package_text(std::string_view path, std::string_view ext);
std::expected<std::string, std::string> package_text_from(std::string_view bytes,
                                                          std::string_view ext,
                                                          inflate_caps caps = {});

uint32_t slide_order(std::string_view name);
uint32_t section_order(std::string_view name);

}  // namespace corvane::attach
