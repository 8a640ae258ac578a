/*
 * Gathers four page files, compressed and defined elsewhere as string views, into the asset table
 * that the test app serves its page from.
 */
#include "support/test_page.hpp"

#include <array>

namespace corvane::framework::detail {
// extern is needed because a namespace-scope const is otherwise private to its own file.
extern const std::string_view page_index_html;
extern const std::string_view page_test_js;
extern const std::string_view page_util_js;
extern const std::string_view page_blank_html;
}  // namespace corvane::framework::detail

namespace corvane::framework::test_support {
namespace {

std::span<const uint8_t> bytes(std::string_view packed) {
  return {reinterpret_cast<const uint8_t*>(packed.data()), packed.size()};
}

}  // namespace

AssetTable test_assets() {
  // Static, so the entries outlive this call whatever the returned table keeps of them.
  static const std::array<AssetEntry, 4> entries{{
      {"/blank.html", bytes(detail::page_blank_html)},
      {"/index.html", bytes(detail::page_index_html)},
      {"/test.js", bytes(detail::page_test_js)},
      {"/util.js", bytes(detail::page_util_js)},
  }};
  return AssetTable(entries);
}

}  // namespace corvane::framework::test_support
