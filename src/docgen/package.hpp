#pragma once
// The stored template packages and the repacker that makes a new document from one of them.
// Templates are read-only data of the program; every call works on its own copies, so any
// number of documents may be made at once.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::docgen {

// A complete ZIP archive compiled into the program.
using TemplatePackage = std::string_view;

TemplatePackage word_template();
TemplatePackage hwpx_template();
TemplatePackage pptx_template();

// Entry name → the entry's new text.
using Replacements = std::map<std::string, std::string, std::less<>>;
// Entries appended after the template's own, in order.
using AddedEntries = std::vector<std::pair<std::string, std::string>>;

// What a writer hands the repacker.
struct PackageChanges {
  Replacements replaced;
  AddedEntries added;
  std::optional<std::string> stored_first;  // first and uncompressed ("mimetype" of HWPX)
};

// The entry's content as UTF-8 text, or the error text.
std::expected<std::string, std::string> template_entry(TemplatePackage package, std::string_view name);

// The core properties text with its Dublin Core title set to the trimmed, escaped title.
std::string set_core_title(std::string_view core, std::string_view title);

// A fresh package: the template's entries in central-directory order (the stored-first one
// moved to the front, stored), each replaced where the map says, then the added entries; every
// other entry deflated, every entry dated 1980-01-01 00:00:00. A replacement naming no
// template entry is never written.
std::expected<std::string, std::string> repack_template(TemplatePackage package, const PackageChanges& changes);

}  // namespace corvane::docgen
