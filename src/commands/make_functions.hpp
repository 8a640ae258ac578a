#pragma once
// make's text functions and its % patterns, as the makefile reader expands them: pure text work,
// save $(wildcard …), which asks the folder make works in.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::task_runners::make_text {

std::vector<std::string> split_words(std::string_view s);

// The stem a % pattern matches in a word ("%.o" in "main.o": "main"); a pattern without % matches
// only itself, with an empty stem. Nothing when it does not match.
std::optional<std::string> pattern_stem(std::string_view pattern, std::string_view word);

// The word a pattern's stem makes of a replacement: its first % replaced, as patsubst does.
std::string with_stem(std::string_view replacement, std::string_view stem);

// The files a pattern matches in make's folder, sorted; nothing when they cannot be listed.
using matcher = std::function<std::optional<std::vector<std::string>>(std::string_view pattern)>;

// How many arguments a text function this reader follows takes (the last one takes the rest of
// the commas); nothing for any other name ($(shell …), $(foreach …), $(call …)…).
std::optional<std::size_t> arity_of(std::string_view name);

// The function applied to its arguments, each already expanded; nothing when its folder cannot
// be read.
std::optional<std::string> call(std::string_view name, const std::vector<std::string>& args, const matcher& matching);

// The arguments of a function call's text ("a,b,$(x,y)"), split at the commas outside
// parentheses into at most `count`.
std::vector<std::string_view> split_arguments(std::string_view text, std::size_t count);

}  // namespace corvane::task_runners::make_text
