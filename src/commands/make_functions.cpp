/*
 * Expands make's text functions on plain strings. A name's arity tells how many pieces
 * split_arguments may cut the call's text into, and call then works on those pieces once they are
 * expanded. Most functions split an argument into words, change or choose among them and join them
 * with single blanks, while patsubst and the filters share the % matching. The folder is reached
 * only through the matcher handed in, and a call that cannot be worked out gives nothing, which
 * differs from an empty result.
 */
#include "commands/make_functions.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace corvane::task_runners::make_text {
namespace {

// The blank depends on what is already written, not on the word: an empty word in front adds
// nothing, while one after ".c" leaves ".c" with a blank behind it.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::string_view trimmed(std::string_view s) {
  std::size_t start = s.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(" \t") - start + 1);
}

// The slash stays with the folder, so this and file_of together give back the whole word:
// "src/a.c" is "src/" and "a.c".
std::string_view folder_of(std::string_view word) {
  std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : word.substr(0, slash + 1);
}

// Without a slash, rfind gives npos, and adding 1 wraps it to 0, so the whole word comes back.
std::string_view file_of(std::string_view word) { return word.substr(word.rfind('/') + 1); }

// The suffix of a word's file part, from its last dot ("src/a.c": ".c"); empty without one.
std::string_view suffix_of(std::string_view word) {
  // Only the file part is searched, so a dot in a folder's name does not count: "v1.2/tool" has no
  // suffix.
  std::string_view file = file_of(word);
  std::size_t dot = file.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : file.substr(dot);
}

bool matches_any(const std::vector<std::string>& patterns, std::string_view word) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return pattern_stem(p, word).has_value(); });
}

using each_word = std::string (*)(std::string_view word);

struct word_function {
  std::string_view name;
  each_word apply;
};

// The functions that change each word of their one argument on its own.
constexpr auto kWordFunctions = std::to_array<word_function>({
    {"notdir", [](std::string_view w) { return std::string(file_of(w)); }},
    {"dir", [](std::string_view w) { return folder_of(w).empty() ? std::string("./") : std::string(folder_of(w)); }},
    {"basename", [](std::string_view w) { return std::string(w.substr(0, w.size() - suffix_of(w).size())); }},
    {"suffix", [](std::string_view w) { return std::string(suffix_of(w)); }},
});

struct function_arity {
  std::string_view name;
  std::size_t count;
};

// A name added here needs its own branch in call or a row in kWordFunctions; otherwise call gives
// nothing for it.
constexpr auto kArities = std::to_array<function_arity>({
    {"wildcard", 1}, {"patsubst", 3}, {"subst", 3}, {"addprefix", 2}, {"addsuffix", 2}, {"notdir", 1},
    {"dir", 1},      {"basename", 1}, {"suffix", 1}, {"sort", 1},      {"strip", 1},     {"filter", 2},
    {"filter-out", 2}, {"firstword", 1}, {"lastword", 1}, {"words", 1}, {"word", 2},
});

}  // namespace

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t start = s.find_first_not_of(" \t\r\n", at);
    if (start == std::string_view::npos) break;
    std::size_t end = std::min(s.find_first_of(" \t\r\n", start), s.size());
    out.emplace_back(s.substr(start, end - start));
    at = end;
  }
  return out;
}

std::optional<std::string> pattern_stem(std::string_view pattern, std::string_view word) {
  std::size_t percent = pattern.find('%');
  if (percent == std::string_view::npos) return pattern == word ? std::optional<std::string>("") : std::nullopt;
  std::string_view before = pattern.substr(0, percent), after = pattern.substr(percent + 1);
  // The length is checked first because the two ends may not overlap: "a%a" must not match "a",
  // and the subtraction below would wrap. For "lib%.a" and "libx.a", 6 - 3 - 2 leaves the one
  // letter "x".
  if (word.size() < before.size() + after.size() || !word.starts_with(before) || !word.ends_with(after))
    return std::nullopt;
  return std::string(word.substr(before.size(), word.size() - before.size() - after.size()));
}

std::string with_stem(std::string_view replacement, std::string_view stem) {
  std::size_t percent = replacement.find('%');
  if (percent == std::string_view::npos) return std::string(replacement);
  return std::string(replacement.substr(0, percent)) + std::string(stem) + std::string(replacement.substr(percent + 1));
}

std::optional<std::size_t> arity_of(std::string_view name) {
  auto found = std::find_if(kArities.begin(), kArities.end(), [&](const function_arity& f) { return f.name == name; });
  return found == kArities.end() ? std::nullopt : std::optional(found->count);
}

// The pieces are views into the text, which must outlive them. Splitting stops once only the last
// piece is left to take: "a,b,$(x,y)" with a count of 2 gives "a" and "b,$(x,y)". Empty text still
// gives one empty piece.
std::vector<std::string_view> split_arguments(std::string_view text, std::size_t count) {
  std::vector<std::string_view> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size() && out.size() + 1 < count; ++i) {
    const char c = text[i];
    // Round and curly brackets share one depth, and a closing one at depth 0 is plain text, so the
    // depth never drops below zero.
    if (c == '(' || c == '{') ++depth;
    else if ((c == ')' || c == '}') && depth > 0) --depth;
    else if (c == ',' && depth == 0) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(text.substr(start));
  return out;
}

std::optional<std::string> call(std::string_view name, const std::vector<std::string>& args, const matcher& matching) {
  // An argument that was not given reads as empty, so no branch has to check how many there are.
  auto arg = [&](std::size_t k) { return k < args.size() ? std::string_view(args[k]) : std::string_view(); };
  std::vector<std::string> out;
  if (name == "wildcard") {
    // A name without a pattern comes back only when it is there.
    for (const auto& pattern : split_words(arg(0))) {
      auto found = matching(pattern);
      // One pattern that cannot be listed voids the whole result, so a partial list never passes
      // for the full one.
      if (!found) return std::nullopt;
      out.insert(out.end(), found->begin(), found->end());
    }
    return joined(out);
  }
  if (name == "patsubst") {
    const std::string_view pattern = trimmed(arg(0)), replacement = trimmed(arg(1));
    for (const auto& w : split_words(arg(2))) {
      auto stem = pattern_stem(pattern, w);
      // Words that do not match stay as they are: "%.c" to "%.o" turns "a.c b.h" into "a.o b.h".
      out.push_back(stem ? with_stem(replacement, *stem) : w);
    }
    return joined(out);
  }
  if (name == "subst") {
    std::string text(arg(2));
    const std::string_view from = arg(0), to = arg(1);
    // An empty search text would be found at the same place again and again, and the loop below
    // would not end.
    if (from.empty()) return text;
    std::string result;
    for (std::size_t at = 0;;) {
      std::size_t found = text.find(from, at);
      if (found == std::string::npos) {
        result += text.substr(at);
        break;
      }
      result += text.substr(at, found - at);
      result += to;
      // The search goes on behind the match, so matches do not overlap: "aa" to "b" turns "aaa"
      // into "ba".
      at = found + from.size();
    }
    return result;
  }
  if (name == "addprefix" || name == "addsuffix") {
    for (const auto& w : split_words(arg(1)))
      out.push_back(name == "addprefix" ? std::string(arg(0)) + w : w + std::string(arg(0)));
    return joined(out);
  }
  if (name == "filter" || name == "filter-out") {
    const auto patterns = split_words(arg(0));
    for (const auto& w : split_words(arg(1)))
      if (matches_any(patterns, w) == (name == "filter")) out.push_back(w);
    return joined(out);
  }
  out = split_words(arg(0));
  if (name == "sort") {
    // unique drops only equal neighbours, so the sort has to come first: "b a b" becomes "a b".
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return joined(out);
  }
  if (name == "strip") return joined(out);
  if (name == "firstword") return out.empty() ? std::string() : out.front();
  if (name == "lastword") return out.empty() ? std::string() : out.back();
  if (name == "words") return std::to_string(out.size());
  if (name == "word") {
    const std::string n = std::string(arg(0));
    // strtol gives 0 for text that is no number, which the check below turns down along with
    // negatives. Words count from 1, and a number past the last word gives an empty result: 2 of
    // "a b" is "b", 3 is empty.
    const long k = std::strtol(n.c_str(), nullptr, 10);
    auto words = split_words(arg(1));
    if (k <= 0) return std::nullopt;  // make stops on a word number that is none
    return static_cast<std::size_t>(k) <= words.size() ? words[static_cast<std::size_t>(k) - 1] : std::string();
  }
  for (const auto& f : kWordFunctions) {
    if (f.name != name) continue;
    for (auto& w : out) w = f.apply(w);
    return joined(out);
  }
  return std::nullopt;
}

}  // namespace corvane::task_runners::make_text
