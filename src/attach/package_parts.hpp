#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "attach/xml_text.hpp"

// The parts of an Office Open XML package that say which entries hold the body and in which
// order: relationships, the slide list of a presentation, the sheet list of a workbook.
namespace corvane::attach {

// An entry name from a relationship's target, which is relative to the folder of the part that
// holds the relationship ("xl/") unless it starts with "/".
std::string resolve_part(std::string_view folder, std::string_view target);

struct relationship {
  std::string part;  // the entry name
  std::string type;  // the relationship type's URI
};

// A part's relationships entry: its internal relationships by id.
class relationships_reader final : public markup_handler {
 public:
  explicit relationships_reader(std::string_view folder) : folder_(folder) {}
  void append(std::string_view) override {}
  void tag(std::string_view tag) override;
  const std::unordered_map<std::string, relationship>& by_id() const { return by_id_; }
  // The entry of the first relationship whose type ends with "/" and `kind`, or empty.
  std::string part_of_type(std::string_view kind) const;

 private:
  std::string folder_;
  std::unordered_map<std::string, relationship> by_id_;
  std::vector<std::string> order_;  // ids as listed, for part_of_type
};

// presentation.xml: the relationship ids of the slides in the order they are shown.
class slide_list_reader final : public markup_handler {
 public:
  void append(std::string_view) override {}
  void tag(std::string_view tag) override;
  std::vector<std::string> ids;
};

struct sheet_ref {
  std::string name;
  std::string rel_id;
  bool hidden = false;
};

// workbook.xml: the sheets in the workbook's order, and the date system.
class workbook_reader final : public markup_handler {
 public:
  void append(std::string_view) override {}
  void tag(std::string_view tag) override;
  std::vector<sheet_ref> sheets;
  bool date1904 = false;
};

}  // namespace corvane::attach
