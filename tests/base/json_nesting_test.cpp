#include <gtest/gtest.h>

#include <string>

#include "base/json_nesting.hpp"

namespace {

std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(json_nesting, counts_open_arrays_and_objects_but_not_brackets_in_strings) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t limit;
    bool within;
  };
  const Row rows[] = {
      {"flat", R"({"a":1,"b":[1,2]})", 2, true},
      {"one level too deep", R"({"a":{"b":[1]}})", 2, false},
      {"siblings do not add up", R"([[1],[2],[3]])", 2, true},
      {"brackets inside a string", R"(["[[[[{{{{"])", 1, true},
      {"an escaped quote keeps the string open", R"(["\"[[[["])", 1, true},
      {"an escaped backslash ends before the quote", R"(["\\",[[1]]])", 2, false},
      {"stray closers are not negative depth", "]]]][[", 2, true},
      {"exactly the limit", nested(512), 512, true},
      {"a million levels", nested(1'000'000, '{', '}'), 512, false},
  };
  for (const auto& row : rows) EXPECT_EQ(corvane::json_nesting_within(row.text, row.limit), row.within) << row.name;
}

}  // namespace
