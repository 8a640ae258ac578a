#pragma once
#include <string>
#include <string_view>

// The markup scan of package entries: text between tags is kept, a few tags become line feeds
// or tabs, and the lines are tidied. No XML parser: damaged markup still gives its text.
namespace corvane::attach {

// The five predefined entities, "&amp;" last so that "&amp;lt;" stays "&lt;".
std::string xml_unescape(std::string_view text);

// Appends the text of one entry's markup to `out`.
void scan_markup(std::string_view xml, std::string& out);

// Appends `text` to `out` line by line: trailing white space removed, runs of blank lines kept
// as one, every line ended by a line feed.
void tidy_lines(std::string_view text, std::string& out);

}  // namespace corvane::attach
