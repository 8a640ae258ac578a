/*
 * Turns the XML parts that index an Office package into entry names and ordered lists. Each reader
 * takes one tag at a time and keeps only what opening tags carry. The slide and workbook readers
 * collect relationship ids in document order; a caller looks these up in relationships_reader,
 * whose targets resolve_part has already made into entry names.
 */
#include "attach/package_parts.hpp"

namespace corvane::attach {

std::string resolve_part(std::string_view folder, std::string_view target) {
  std::vector<std::string_view> parts;
  const auto add = [&](std::string_view path) {
    while (!path.empty()) {
      const size_t slash = path.find('/');
      const std::string_view part = path.substr(0, slash);
      if (part == "..") {
        // A ".." at the root is dropped: "xl" with "../../a.xml" gives "a.xml".
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      // npos + 1 wraps to 0, so without this break the last part would be read forever.
      if (slash == std::string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
  };
  if (!target.starts_with('/')) add(folder);
  add(target);
  std::string out;
  for (const auto part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

void relationships_reader::tag(std::string_view text) {
  const xml_tag tag = parse_tag(text);
  if (!tag.opens() || tag.local() != "Relationship") return;
  // Links out of the package (a web address) name no entry.
  if (tag.attribute("TargetMode") == "External") return;
  auto id = tag.attribute("Id");
  auto target = tag.attribute("Target");
  if (!id || !target) return;
  // The first of two equal ids wins. Testing before either insert keeps order_ and by_id_ on the
  // same ids, which at() in part_of_type relies on.
  if (by_id_.contains(*id)) return;
  order_.push_back(*id);
  by_id_.emplace(std::move(*id), relationship{resolve_part(folder_, *target),
                                              tag.attribute("Type").value_or("")});
}

std::string relationships_reader::part_of_type(std::string_view kind) const {
  for (const auto& id : order_) {
    const auto& rel = by_id_.at(id);
    const std::string_view type = rel.type;
    // The size test keeps the index in range; the slash makes "styles" miss a type ending in
    // "/mystyles".
    if (type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/')
      return rel.part;
  }
  return {};
}

void slide_list_reader::tag(std::string_view text) {
  const xml_tag tag = parse_tag(text);
  if (!tag.opens() || tag.local() != "sldId") return;
  // The slide's own "id" is a number; the relationship id has the relationships prefix.
  if (auto id = tag.attribute("id", true)) ids.push_back(std::move(*id));
}

void workbook_reader::tag(std::string_view text) {
  const xml_tag tag = parse_tag(text);
  if (!tag.opens()) return;
  const auto local = tag.local();
  if (local == "sheet") {
    auto id = tag.attribute("id", true);
    if (!id) return;
    // A sheet without a state equals neither value and counts as shown.
    const auto state = tag.attribute("state");
    sheets.push_back({tag.attribute("name").value_or(""), std::move(*id),
                      state == "hidden" || state == "veryHidden"});
  } else if (local == "workbookPr") {
    const auto system = tag.attribute("date1904");
    date1904 = system == "1" || system == "true";
  }
}

}  // namespace corvane::attach
