#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/make_functions.hpp"
#include "commands/task_runners.hpp"

// The recipe lines make would run for its goals, read from the makefile the way make reads it:
// rules (pattern rules and static pattern rules among them), recipes, variables and their
// expansion with make's text functions, the makefiles it includes, and the few built-in rules
// that compile. What this reader does not follow (other functions, conditionals around what
// runs, suffix rules, values the environment may set) leaves the run unknown.

namespace corvane::task_runners {
namespace {

using make_text::split_words;

// Includes nest no deeper than this, and read no more text than the script cap all told.
constexpr int kMaxIncludeDepth = 8;
constexpr std::size_t kMaxIncludedBytes = 256 * 1024;

// Deeper than this, a variable refers to itself or the makefile is no honest one.
constexpr int kMaxDepth = 32;
// More targets visited or more recipe text than this is no quick job to read before it runs.
constexpr std::size_t kMaxTargets = 2000;
constexpr std::size_t kMaxRecipeBytes = 1024 * 1024;
// Values that refer to others twice over double at each step: the references looked up in one
// reading are bounded, whatever the makefile's shape.
constexpr std::size_t kMaxLookups = 100000;

struct variable {
  std::string value;
  bool recursive = true;   // "=": expanded where it is used
  bool uncertain = false;  // set in a conditional, by a shell, or over a value from outside
};

struct rule {
  std::vector<std::string> prereqs;
  std::vector<std::string> recipe;
  bool uncertain = false;  // defined in a conditional, or with values of its own
  std::string stem;        // a static pattern rule's, for $*
};

struct rule_context {
  std::string target;
  std::vector<std::string> prereqs;
  std::string stem;  // what a pattern's % matched ($*)
};

// make's own values that recipes use; the environment may set any of them.
struct builtin_variable {
  std::string_view name;
  std::string_view value;
};
constexpr auto kBuiltinVariables = std::to_array<builtin_variable>({
    {"RM", "rm -f"}, {"MAKE", "make"}, {"CC", "cc"}, {"CXX", "g++"}, {"CPP", "$(CC) -E"}, {"AR", "ar"},
    {"ARFLAGS", "rv"}, {"AS", "as"}, {"LD", "ld"}, {"CFLAGS", ""}, {"CXXFLAGS", ""}, {"CPPFLAGS", ""},
    {"LDFLAGS", ""}, {"LDLIBS", ""}, {"LOADLIBES", ""}, {"TARGET_ARCH", ""}, {"SHELL", "/bin/sh"},
});

// make's built-in rules for the files it compiles when no rule of the makefile makes them: a
// target of `suffix` (none: the stem itself) from the file of the stem and `source`.
struct builtin_rule {
  std::string_view suffix;
  std::string_view source;
  std::string_view recipe;  // lines apart by "\n"
};
constexpr std::string_view kCompileC = "$(CC) $(CFLAGS) $(CPPFLAGS) $(TARGET_ARCH) -c -o $@ $<";
constexpr std::string_view kCompileCxx = "$(CXX) $(CXXFLAGS) $(CPPFLAGS) $(TARGET_ARCH) -c -o $@ $<";
constexpr std::string_view kLinkC = "$(CC) $(CFLAGS) $(CPPFLAGS) $(LDFLAGS) $(TARGET_ARCH) $^ $(LOADLIBES) $(LDLIBS) -o $@";
constexpr std::string_view kLinkCxx =
    "$(CXX) $(CXXFLAGS) $(CPPFLAGS) $(LDFLAGS) $(TARGET_ARCH) $^ $(LOADLIBES) $(LDLIBS) -o $@";
constexpr auto kBuiltinRules = std::to_array<builtin_rule>({
    {".o", ".c", kCompileC},
    {".o", ".cc", kCompileCxx},
    {".o", ".cpp", kCompileCxx},
    {".o", ".C", kCompileCxx},
    {"", ".o", "$(CC) $(LDFLAGS) $(TARGET_ARCH) $^ $(LOADLIBES) $(LDLIBS) -o $@"},
    {"", ".c", kLinkC},
    {"", ".cc", kLinkCxx},
    {"", ".cpp", kLinkCxx},
    {"", ".sh", "cat $< >$@\nchmod a+x $@"},
});
// Sources of the other built-in rules (assemblers, Fortran, Pascal, lex, yacc, TeX…), which
// this reader does not follow.
constexpr auto kOtherSources = std::to_array<std::string_view>(
    {".s", ".S", ".f", ".F", ".r", ".p", ".y", ".l", ".w", ".web", ".tex", ".texinfo", ".texi", ".txinfo", ".mod",
     ".sym", ".def", ".ch", ".cxx", ".c++", ".m"});

// Special targets that are no goal and change nothing this reader follows.
constexpr auto kQuietSpecials = std::to_array<std::string_view>(
    {".PHONY", ".SUFFIXES", ".PRECIOUS", ".INTERMEDIATE", ".NOTINTERMEDIATE", ".SECONDARY", ".DELETE_ON_ERROR",
     ".IGNORE", ".LOW_RESOLUTION_TIME", ".SILENT", ".EXPORT_ALL_VARIABLES", ".NOTPARALLEL", ".POSIX",
     ".WAIT"});

constexpr auto kShells = std::to_array<std::string_view>({"/bin/sh", "/bin/bash", "/usr/bin/sh", "/usr/bin/bash", "sh", "bash"});

std::string_view trim(std::string_view s) {
  std::size_t start = s.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(" \t\r") - start + 1);
}

bool ends_with_continuation(std::string_view line) {
  std::size_t slashes = 0;
  while (slashes < line.size() && line[line.size() - 1 - slashes] == '\\') ++slashes;
  return slashes % 2 == 1;
}

// The first of `stops` outside $(…) and ${…}, or npos.
std::size_t top_level_find(std::string_view s, std::string_view stops) {
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '$' && i + 1 < s.size() && (s[i + 1] == '(' || s[i + 1] == '{')) {
      ++depth;
      ++i;
    } else if (depth > 0 && (c == ')' || c == '}')) {
      --depth;
    } else if (depth == 0 && stops.find(c) != std::string_view::npos) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string_view folder_part(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash);
}

std::string_view file_part(std::string_view path) { return path.substr(path.rfind('/') + 1); }

class makefile_reader {
 public:
  makefile_reader(const task_request& request, const make_folder& folder)
      : request_(request), folder_(folder), set_outside_(folder.set_outside), file_there_(folder.file_there) {}

  void read(std::string_view text);
  lines goal_lines();

 private:
  void assign(std::string name, std::string_view op, std::string_view value, bool overriding);
  void add_rule(std::string_view line, std::size_t colon);
  void add_static_pattern_rule(const std::vector<std::string>& targets, std::string_view rest,
                               const std::optional<std::string>& inline_recipe);
  void include(std::string_view keyword, std::string_view names);
  bool made_by_a_rule(const std::string& name) const;
  std::optional<std::string> function(std::string_view inner, const rule_context* ctx, int depth);
  void skip_define(const std::vector<std::string_view>& physical, std::size_t& i);
  bool conditional_line(std::string_view first, std::string_view rest);
  std::optional<bool> condition(std::string_view keyword, std::string_view text);
  std::optional<std::string> expand(std::string_view text, const rule_context* ctx, int depth);
  std::optional<std::string> value_of(std::string_view name, const rule_context* ctx, int depth);
  std::optional<std::string> automatic(std::string_view name, const rule_context& ctx);
  bool visit(const std::string& target, int depth);
  bool implicit(const std::string& target, int depth);
  std::optional<bool> by_pattern(const std::string& target, int depth);
  bool add_recipe(const std::vector<std::string>& recipe, const rule_context& ctx);

  const task_request& request_;
  const make_folder& folder_;
  const outside_check& set_outside_;
  const file_check& file_there_;
  std::map<std::string, variable, std::less<>> vars_;
  std::map<std::string, rule, std::less<>> rules_;
  std::vector<std::string> patterns_;  // pattern rules' targets, in the makefile's order
  // Included makefiles that are not there: make skips those of -include, and stops on the others,
  // unless a rule makes them (then it runs that first and reads them afresh).
  std::vector<std::string> missing_optional_;
  std::vector<std::string> missing_required_names_;
  int include_depth_ = 0;
  std::size_t included_bytes_ = 0;
  std::vector<std::string> current_;  // the targets the next recipe lines belong to
  bool in_rule_ = false;
  // The conditionals around the line being read: whether make would take their branch, and
  // whether this reader could tell (a value only running tells leaves it unknown).
  struct conditional {
    bool known = true;
    bool taking = true;
    bool taken = false;  // an earlier branch of it was taken
  };
  std::vector<conditional> conditionals_;
  bool skipping() const {
    return std::any_of(conditionals_.begin(), conditionals_.end(), [](const conditional& c) { return c.known && !c.taking; });
  }
  bool in_unknown_branch() const {
    return std::any_of(conditionals_.begin(), conditionals_.end(), [](const conditional& c) { return !c.known; });
  }
  bool involved_ = false;
  bool one_shell_ = false;
  bool any_target_rule_ = false;  // .DEFAULT or a suffix rule: any file may be made by it
  std::string first_goal_;
  std::optional<std::string> default_goal_;
  std::set<std::string, std::less<>> visited_;
  std::vector<std::string> out_;
  std::size_t out_bytes_ = 0;
  std::size_t lookups_ = 0;
};

void makefile_reader::read(std::string_view text) {
  std::vector<std::string_view> physical;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t eol = std::min(text.find('\n', at), text.size());
    physical.push_back(text.substr(at, eol - at));
    at = eol + 1;
  }
  for (std::size_t i = 0; i < physical.size(); ++i) {
    std::string_view line = physical[i];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (in_rule_ && line.starts_with('\t')) {
      // A recipe line goes to the shell as written, its continuations included; make only takes
      // the tab off each of them.
      std::string recipe(line.substr(1));
      while (ends_with_continuation(recipe) && i + 1 < physical.size()) {
        std::string_view next = physical[++i];
        if (next.starts_with('\t')) next.remove_prefix(1);
        recipe += "\n";
        recipe += next;
      }
      if (skipping()) continue;
      for (const auto& target : current_) {
        rule& r = rules_[target];
        r.recipe.push_back(recipe);
        r.uncertain = r.uncertain || in_unknown_branch();
      }
      continue;
    }
    std::string logical(line);
    while (ends_with_continuation(logical) && i + 1 < physical.size()) {
      logical.pop_back();
      logical = std::string(trim(logical)) + " " + std::string(trim(physical[++i]));
    }
    if (std::size_t hash = logical.find('#'); hash != std::string::npos) {
      while (hash != std::string::npos && hash > 0 && logical[hash - 1] == '\\') hash = logical.find('#', hash + 1);
      if (hash != std::string::npos) logical.resize(hash);
    }
    std::string_view rest = trim(logical);
    if (rest.empty()) continue;
    std::string_view first = rest.substr(0, rest.find_first_of(" \t("));
    if (conditional_line(first, rest)) continue;
    if (skipping()) {
      if (first == "define") skip_define(physical, i);
      continue;
    }
    if (first == "include" || first == "-include" || first == "sinclude") {
      in_rule_ = false;
      include(first, rest.substr(first.size()));
      continue;
    }
    if (first == "load" || first == "-load") {
      involved_ = true;
      continue;
    }
    if (first == "define") {
      std::string name(trim(rest.substr(6)));
      name = std::string(trim(name.substr(0, name.find_first_of(" \t=:?+!"))));
      vars_[name] = variable{.uncertain = true};
      skip_define(physical, i);
      in_rule_ = false;
      continue;
    }
    bool overriding = false;
    for (bool stripped = true; stripped;) {
      stripped = false;
      for (std::string_view word : {"export", "override", "private", "unexport"}) {
        if (rest.starts_with(word) && rest.size() > word.size() && (rest[word.size()] == ' ' || rest[word.size()] == '\t')) {
          overriding = overriding || word == "override";
          rest = trim(rest.substr(word.size()));
          stripped = true;
        }
      }
    }
    std::size_t sep = top_level_find(rest, ":=");
    if (sep == std::string_view::npos) {
      // "export NAME" alone, or a function's line ($(info …), $(eval …)) that may do anything.
      if (rest.find('$') != std::string_view::npos && first != "vpath") involved_ = true;
      continue;
    }
    if (rest[sep] == '=') {
      std::size_t op_start = sep > 0 && std::string_view("?+!").find(rest[sep - 1]) != std::string_view::npos ? sep - 1 : sep;
      in_rule_ = false;
      assign(std::string(trim(rest.substr(0, op_start))), rest.substr(op_start, sep + 1 - op_start),
             trim(rest.substr(sep + 1)), overriding);
      continue;
    }
    // ":=", "::=", ":::=" assign; a colon otherwise makes a rule.
    std::size_t colons = rest.find_first_not_of(':', sep) - sep;
    if (sep + colons < rest.size() && rest[sep + colons] == '=' && colons <= 3) {
      in_rule_ = false;
      assign(std::string(trim(rest.substr(0, sep))), rest.substr(sep, colons + 1), trim(rest.substr(sep + colons + 1)),
             overriding);
      continue;
    }
    add_rule(rest, sep);
  }
}

// ifeq, ifneq, ifdef, ifndef, else (also "else ifeq …") and endif; false for any other line.
bool makefile_reader::conditional_line(std::string_view first, std::string_view rest) {
  const bool opens = first == "ifeq" || first == "ifneq" || first == "ifdef" || first == "ifndef";
  if (opens) {
    conditional c;
    // Inside a branch not taken nothing is weighed; make does not look at it either.
    auto holds = skipping() ? std::optional<bool>(false) : condition(first, trim(rest.substr(first.size())));
    c.known = holds.has_value();
    c.taking = holds.value_or(false);
    c.taken = c.taking;
    conditionals_.push_back(c);
    return true;
  }
  if (first == "else") {
    if (conditionals_.empty()) return true;
    conditional& c = conditionals_.back();
    std::string_view after = trim(rest.substr(4));
    std::string_view keyword = after.substr(0, after.find_first_of(" \t("));
    if (keyword.empty()) {
      c.taking = !c.taken;
    } else {
      conditionals_.pop_back();
      auto holds = skipping() ? std::optional<bool>(false) : condition(keyword, trim(after.substr(keyword.size())));
      conditionals_.push_back(c);
      conditional& same = conditionals_.back();
      same.known = same.known && holds.has_value();
      same.taking = !same.taken && holds.value_or(false);
    }
    conditionals_.back().taken = conditionals_.back().taken || conditionals_.back().taking;
    return true;
  }
  if (first == "endif") {
    if (!conditionals_.empty()) conditionals_.pop_back();
    return true;
  }
  return false;
}

// Whether the condition holds as make would weigh it; nothing when only running make tells.
std::optional<bool> makefile_reader::condition(std::string_view keyword, std::string_view text) {
  if (keyword == "ifdef" || keyword == "ifndef") {
    auto name = expand(text, nullptr, 0);
    if (!name) return std::nullopt;
    // A value as written counts, not what it expands to.
    auto found = vars_.find(trim(*name));
    std::optional<std::string> value =
        found == vars_.end() ? value_of(trim(*name), nullptr, 0)
                             : (found->second.uncertain ? std::nullopt : std::optional(found->second.value));
    if (!value) return std::nullopt;
    const bool defined = !value->empty();
    return keyword == "ifdef" ? defined : !defined;
  }
  if (keyword != "ifeq" && keyword != "ifneq") return std::nullopt;
  std::string_view a, b;
  if (text.starts_with('(') && text.ends_with(')')) {
    std::string_view inner = text.substr(1, text.size() - 2);
    std::size_t comma = top_level_find(inner, ",");
    if (comma == std::string_view::npos) return std::nullopt;
    a = trim(inner.substr(0, comma));
    b = trim(inner.substr(comma + 1));
  } else {
    // "a" "b", 'a' 'b' or a mix.
    auto quoted = [](std::string_view& from) -> std::optional<std::string_view> {
      from = trim(from);
      if (from.empty() || (from[0] != '"' && from[0] != '\'')) return std::nullopt;
      std::size_t end = from.find(from[0], 1);
      if (end == std::string_view::npos) return std::nullopt;
      std::string_view inside = from.substr(1, end - 1);
      from = from.substr(end + 1);
      return inside;
    };
    auto first = quoted(text), second = quoted(text);
    if (!first || !second || !trim(text).empty()) return std::nullopt;
    a = *first;
    b = *second;
  }
  auto left = expand(a, nullptr, 0), right = expand(b, nullptr, 0);
  if (!left || !right) return std::nullopt;
  return (keyword == "ifeq") == (*left == *right);
}

void makefile_reader::skip_define(const std::vector<std::string_view>& physical, std::size_t& i) {
  int depth = 1;
  while (depth > 0 && ++i < physical.size()) {
    std::string_view t = trim(physical[i]);
    if (t.starts_with("define") && (t.size() == 6 || t[6] == ' ' || t[6] == '\t')) ++depth;
    if (t.starts_with("endef")) --depth;
  }
}

void makefile_reader::assign(std::string name, std::string_view op, std::string_view value, bool overriding) {
  if (name.empty() || name.find_first_of("$ \t") != std::string::npos) {
    involved_ = true;
    return;
  }
  if (name == "SHELL") {
    if (std::find(kShells.begin(), kShells.end(), value) == kShells.end()) involved_ = true;
    return;
  }
  if (name == ".RECIPEPREFIX" || name == ".SHELLFLAGS" || name == "MAKEFLAGS" || name == "MAKEFILES") {
    involved_ = true;
    return;
  }
  if (name == ".DEFAULT_GOAL") {
    default_goal_ = std::string(value);
    return;
  }
  const bool overridden = std::any_of(request_.overrides.begin(), request_.overrides.end(),
                                      [&](const auto& o) { return o.first == name; });
  if (overridden) {
    // "override" beats the command line; the two together are more than this reader follows.
    if (overriding) involved_ = true;
    return;
  }
  const bool in_conditional = in_unknown_branch();
  auto found = vars_.find(name);
  const bool builtin = std::any_of(kBuiltinVariables.begin(), kBuiltinVariables.end(),
                                   [&](const builtin_variable& b) { return b.name == name; });
  variable v;
  if (op == "=") {
    v = {std::string(value), true, in_conditional};
  } else if (op == "?=") {
    // Only where nothing set it: not the makefile, not make itself, not the environment.
    if (found != vars_.end() || builtin) return;
    v = {std::string(value), true, in_conditional || set_outside_(name)};
  } else if (op == "+=") {
    if (found == vars_.end()) {
      // Added to what make itself holds, or the environment, which only running tells.
      auto own = std::find_if(kBuiltinVariables.begin(), kBuiltinVariables.end(),
                              [&](const builtin_variable& b) { return b.name == name; });
      std::string held = own == kBuiltinVariables.end() ? std::string() : std::string(own->value);
      v = {held.empty() ? std::string(value) : held + " " + std::string(value), true,
           in_conditional || set_outside_(name)};
    } else {
      v = found->second;
      auto added = v.recursive ? std::optional<std::string>(value) : expand(value, nullptr, 0);
      v.value += " " + added.value_or("");
      v.uncertain = v.uncertain || in_conditional || !added;
    }
  } else if (op == "!=") {
    v = {"", false, true};
  } else {  // ":=", "::=", ":::=": expanded once, here
    auto expanded = expand(value, nullptr, 0);
    v = {expanded.value_or(""), false, in_conditional || !expanded};
  }
  vars_[name] = std::move(v);
}

void makefile_reader::add_rule(std::string_view line, std::size_t colon) {
  in_rule_ = true;
  current_.clear();
  std::string_view targets_text = line.substr(0, colon);
  std::size_t after = colon + 1;
  if (after < line.size() && line[after] == ':') ++after;  // "::" rules
  std::string_view rest = line.substr(after);
  std::optional<std::string> inline_recipe;
  if (std::size_t semi = top_level_find(rest, ";"); semi != std::string_view::npos) {
    inline_recipe = std::string(trim(rest.substr(semi + 1)));
    rest = rest.substr(0, semi);
  }
  // An assignment (values of the target's own) is more than this reader follows for these
  // targets; a second colon makes a static pattern rule.
  const std::size_t second = top_level_find(rest, ":=");
  const bool own_kind = second != std::string_view::npos;
  const bool static_pattern = own_kind && rest[second] == ':' && (second + 1 == rest.size() || rest[second + 1] != '=');
  auto targets = expand(targets_text, nullptr, 0);
  if (!targets) {
    involved_ = true;
    in_rule_ = false;
    return;
  }
  if (static_pattern) {
    add_static_pattern_rule(split_words(*targets), rest, inline_recipe);
    return;
  }
  auto prereqs = own_kind ? std::nullopt : expand(rest, nullptr, 0);
  std::vector<std::string> prereq_words;
  if (prereqs)
    for (auto& w : split_words(*prereqs))
      if (w != "|") prereq_words.push_back(std::move(w));
  for (auto& target : split_words(*targets)) {
    if (target.find('%') != std::string::npos) {
      // A pattern rule given again replaces the earlier one.
      if (std::find(patterns_.begin(), patterns_.end(), target) == patterns_.end()) patterns_.push_back(target);
      rules_[target] = rule{};
    } else if (target.starts_with('.') && target.find('/') == std::string::npos) {
      if (target == ".ONESHELL") one_shell_ = true;
      if (target == ".SECONDEXPANSION") involved_ = true;
      if (target == ".DEFAULT") any_target_rule_ = true;
      if (std::find(kQuietSpecials.begin(), kQuietSpecials.end(), target) != kQuietSpecials.end() || target == ".ONESHELL" ||
          target == ".DEFAULT" || target == ".SECONDEXPANSION")
        continue;
      // ".c.o:" and the like: an old-style suffix rule, which may make any file.
      any_target_rule_ = true;
    } else if (first_goal_.empty()) {
      first_goal_ = target;
    }
    rule& r = rules_[target];
    r.prereqs.insert(r.prereqs.end(), prereq_words.begin(), prereq_words.end());
    r.uncertain = r.uncertain || !prereqs || in_unknown_branch();
    if (inline_recipe && !inline_recipe->empty()) r.recipe.push_back(*inline_recipe);
    current_.push_back(std::move(target));
  }
}

// TARGETS: TARGET-PATTERN: PREREQ-PATTERNS, each target's prerequisites made from its stem.
void makefile_reader::add_static_pattern_rule(const std::vector<std::string>& targets, std::string_view rest,
                                              const std::optional<std::string>& inline_recipe) {
  const std::size_t colon = top_level_find(rest, ":");
  auto pattern = expand(rest.substr(0, colon), nullptr, 0);
  auto prereqs = expand(rest.substr(colon + 1), nullptr, 0);
  if (!pattern || !prereqs || split_words(*pattern).size() != 1) {
    involved_ = true;
    in_rule_ = false;
    return;
  }
  const std::string target_pattern = split_words(*pattern).front();
  for (const auto& target : targets) {
    auto stem = make_text::pattern_stem(target_pattern, target);
    // make stops on a target its pattern does not match.
    if (!stem || target.find('%') != std::string::npos) {
      involved_ = true;
      in_rule_ = false;
      return;
    }
    if (first_goal_.empty() && !target.starts_with('.')) first_goal_ = target;
    rule& r = rules_[target];
    for (const auto& p : split_words(*prereqs))
      if (p != "|") r.prereqs.push_back(make_text::with_stem(p, *stem));
    r.stem = *stem;
    r.uncertain = r.uncertain || in_unknown_branch();
    if (inline_recipe && !inline_recipe->empty()) r.recipe.push_back(*inline_recipe);
    current_.push_back(target);
  }
}

// make reads an included makefile where the include stands. One that is not there is made by a
// rule first when the makefile has one (then only running tells what it holds), else skipped by
// -include and fatal for include.
void makefile_reader::include(std::string_view keyword, std::string_view names) {
  auto expanded = expand(names, nullptr, 0);
  if (!expanded || include_depth_ >= kMaxIncludeDepth) {
    involved_ = true;
    return;
  }
  const bool optional = keyword != "include";
  for (const auto& name : split_words(*expanded)) {
    std::vector<std::string> files{name};
    if (name.find_first_of("*?[") != std::string::npos) {
      auto found = folder_.matching(name);
      if (!found) {
        involved_ = true;
        return;
      }
      files = *found;
    }
    for (const auto& file : files) {
      auto text = folder_.read(file);
      if (!text) {
        (optional ? missing_optional_ : missing_required_names_).push_back(file);
        continue;
      }
      included_bytes_ += text->size();
      if (included_bytes_ > kMaxIncludedBytes) {
        involved_ = true;
        return;
      }
      ++include_depth_;
      read(*text);
      --include_depth_;
    }
  }
}

bool makefile_reader::made_by_a_rule(const std::string& name) const {
  if (rules_.contains(name)) return true;
  return std::any_of(patterns_.begin(), patterns_.end(), [&](const std::string& p) {
    return make_text::pattern_stem(p, name) || make_text::pattern_stem(p, std::string(file_part(name)));
  });
}

std::optional<std::string> makefile_reader::automatic(std::string_view name, const rule_context& ctx) {
  auto joined = [](const std::vector<std::string>& words, bool unique) {
    std::string out;
    std::set<std::string_view> seen;
    for (const auto& w : words) {
      if (unique && !seen.insert(w).second) continue;
      if (!out.empty()) out += ' ';
      out += w;
    }
    return out;
  };
  std::string_view first_prereq = ctx.prereqs.empty() ? std::string_view() : std::string_view(ctx.prereqs.front());
  std::string_view base = name.substr(0, 1);
  std::string value;
  if (base == "@") value = ctx.target;
  else if (base == "<") value = first_prereq;
  else if (base == "^") value = joined(ctx.prereqs, true);
  // Only the newer prerequisites, which only running make tells: all of them, to be safe.
  else if (base == "+" || base == "?") value = joined(ctx.prereqs, false);
  else if (base == "|") value = "";
  else if (base == "*") value = ctx.stem;
  else return std::nullopt;
  if (name.size() == 1) return value;
  if ((name == std::string(base) + "D" || name == std::string(base) + "F") && (base == "@" || base == "<" || base == "*"))
    return std::string(name.back() == 'D' ? folder_part(value) : file_part(value));
  return std::nullopt;
}

std::optional<std::string> makefile_reader::value_of(std::string_view name, const rule_context* ctx, int depth) {
  if (++lookups_ > kMaxLookups) return std::nullopt;
  if (ctx != nullptr && name.size() <= 2 && std::string_view("@<^+?|*").find(name.front()) != std::string_view::npos)
    return automatic(name, *ctx);
  for (const auto& [n, v] : request_.overrides)
    if (n == name) return expand(v, ctx, depth + 1);
  // With -e the environment beats the makefile.
  if (request_.environment_first && set_outside_(name)) return std::nullopt;
  if (auto found = vars_.find(name); found != vars_.end()) {
    if (found->second.uncertain) return std::nullopt;
    return found->second.recursive ? expand(found->second.value, ctx, depth + 1) : found->second.value;
  }
  // make's own values and those it never set come from the environment when it has them, or
  // from the line that runs make ("CC=clang make").
  if (set_outside_(name)) return std::nullopt;
  if (name == "MAKECMDGOALS") {
    std::string goals;
    for (const auto& g : request_.goals) goals += (goals.empty() ? "" : " ") + g;
    return goals;
  }
  for (const auto& b : kBuiltinVariables)
    if (b.name == name) return expand(b.value, ctx, depth + 1);
  if (name == "CURDIR" || name.starts_with("MAKE") || name.starts_with(".")) return std::nullopt;
  return std::string();
}

std::optional<std::string> makefile_reader::expand(std::string_view text, const rule_context* ctx, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == '$') {
      out += '$';
      continue;
    }
    std::string_view inner;
    if (next == '(' || next == '{') {
      const char close = next == '(' ? ')' : '}';
      int nested = 1;
      std::size_t end = i + 1;
      for (; end < text.size() && nested > 0; ++end) {
        if (text[end] == next) ++nested;
        if (text[end] == close) --nested;
      }
      if (nested > 0) return std::nullopt;
      inner = text.substr(i + 1, end - 1 - (i + 1));
      i = end - 1;
    } else {
      inner = text.substr(i, 1);
    }
    std::optional<std::string> value;
    if (std::size_t blank = inner.find_first_of(" \t"); blank != std::string_view::npos &&
                                                         make_text::arity_of(inner.substr(0, blank))) {
      value = function(inner, ctx, depth);
    } else if (inner.find_first_of(" \t,$") != std::string_view::npos) {
      // Other functions ($(shell …), $(foreach …)) and names made of other values are not followed.
      return std::nullopt;
    } else if (std::size_t colon = inner.find(':'); colon != std::string_view::npos) {
      // $(SOURCES:.c=.o): each word's ending replaced; $(SOURCES:%.c=build/%.o) as patsubst.
      std::string_view change = inner.substr(colon + 1);
      std::size_t eq = change.find('=');
      if (eq == std::string_view::npos) return std::nullopt;
      std::string_view from = change.substr(0, eq), to = change.substr(eq + 1);
      auto words = value_of(inner.substr(0, colon), ctx, depth);
      if (!words) return std::nullopt;
      value.emplace();
      const bool pattern = from.find('%') != std::string_view::npos;
      for (auto& w : split_words(*words)) {
        if (pattern) {
          if (auto stem = make_text::pattern_stem(from, w)) w = make_text::with_stem(to, *stem);
        } else if (!from.empty() && w.ends_with(from)) {
          w = w.substr(0, w.size() - from.size()) + std::string(to);
        }
        *value += (value->empty() ? "" : " ") + w;
      }
    } else {
      value = value_of(inner, ctx, depth);
    }
    if (!value) return std::nullopt;
    out += *value;
    if (out.size() > kMaxRecipeBytes) return std::nullopt;
  }
  return out;
}

// $(NAME ARGS…) of a text function: its arguments expanded first, as make does.
std::optional<std::string> makefile_reader::function(std::string_view inner, const rule_context* ctx, int depth) {
  const std::size_t blank = inner.find_first_of(" \t");
  const std::string_view name = inner.substr(0, blank);
  std::string_view text = inner.substr(blank);
  text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
  std::vector<std::string> args;
  for (auto arg : make_text::split_arguments(text, *make_text::arity_of(name))) {
    auto expanded = expand(arg, ctx, depth + 1);
    if (!expanded) return std::nullopt;
    args.push_back(std::move(*expanded));
  }
  return make_text::call(name, args, folder_.matching);
}

bool makefile_reader::add_recipe(const std::vector<std::string>& recipe, const rule_context& ctx) {
  std::string shell_text;
  for (const auto& raw : recipe) {
    std::string_view prefixes = raw;
    bool forced = false;
    while (!prefixes.empty() && std::string_view("@-+ \t").find(prefixes.front()) != std::string_view::npos) {
      forced = forced || prefixes.front() == '+';
      prefixes.remove_prefix(1);
    }
    // make -n still runs the lines that are forced or run make itself.
    if (request_.dry_run && !forced && raw.find("$(MAKE)") == std::string::npos && raw.find("${MAKE}") == std::string::npos)
      continue;
    auto line = expand(raw, &ctx, 0);
    if (!line) return false;
    std::string_view text = *line;
    while (!text.empty() && std::string_view("@-+ \t").find(text.front()) != std::string_view::npos) text.remove_prefix(1);
    out_bytes_ += text.size();
    if (out_bytes_ > kMaxRecipeBytes) return false;
    if (one_shell_) shell_text += std::string(text) + "\n";
    else out_.emplace_back(text);
  }
  if (one_shell_ && !shell_text.empty()) out_.push_back(std::move(shell_text));
  return true;
}

// A pattern rule of the makefile that makes the target: its recipe, after its prerequisites.
// make takes the first whose prerequisites are there or named as targets; nothing when none
// applies, false when one would need another pattern rule chained or cannot be followed.
std::optional<bool> makefile_reader::by_pattern(const std::string& target, int depth) {
  bool chained = false;
  for (const auto& pattern : patterns_) {
    // A pattern without a slash matches the file part, its prerequisites taking the folder back.
    const bool by_file = pattern.find('/') == std::string::npos;
    const std::string_view folder = by_file ? folder_part(target) : std::string_view(".");
    const std::string prefix = by_file && target.find('/') != std::string::npos ? std::string(folder) + "/" : "";
    auto stem = make_text::pattern_stem(pattern, by_file ? file_part(target) : std::string_view(target));
    if (!stem || stem->empty()) continue;
    const rule& r = rules_.find(pattern)->second;
    if (r.uncertain) return false;
    if (r.recipe.empty()) continue;  // none, or one that cancels a built-in rule
    std::vector<std::string> prereqs;
    bool applies = true;
    for (const auto& p : r.prereqs) {
      std::string made = make_text::with_stem(p, *stem);
      if (p.find('%') != std::string::npos && made.find('/') == std::string::npos) made = prefix + made;
      if (!file_there_(made) && !rules_.contains(made)) {
        applies = false;
        chained = chained || std::any_of(patterns_.begin(), patterns_.end(), [&](const std::string& other) {
                    return other != pattern && make_text::pattern_stem(other, file_part(made));
                  });
      }
      prereqs.push_back(std::move(made));
    }
    if (!applies) continue;
    for (const auto& prereq : prereqs)
      if (!visit(prereq, depth + 1)) return false;
    return add_recipe(r.recipe, rule_context{target, prereqs, prefix + *stem});
  }
  if (chained) return false;
  return std::nullopt;
}

bool makefile_reader::implicit(const std::string& target, int depth) {
  if (any_target_rule_) return false;
  if (auto made = by_pattern(target, depth)) return *made;
  for (const auto& row : kBuiltinRules) {
    if (!target.ends_with(row.suffix)) continue;
    std::string stem = target.substr(0, target.size() - row.suffix.size());
    std::string source = stem + std::string(row.source);
    if (stem.empty() || !file_there_(source)) continue;
    std::vector<std::string> recipe;
    for (std::size_t at = 0; at <= row.recipe.size();) {
      std::size_t eol = std::min(row.recipe.find('\n', at), row.recipe.size());
      recipe.emplace_back(row.recipe.substr(at, eol - at));
      at = eol + 1;
    }
    return add_recipe(recipe, rule_context{target, {source}});
  }
  std::string_view stem = target;
  if (std::size_t dot = target.rfind('.'); dot != std::string::npos && dot > target.rfind('/') + 1)
    stem = std::string_view(target).substr(0, dot);
  for (std::string_view source : kOtherSources)
    if (file_there_(std::string(stem) + std::string(source)) || file_there_(target + std::string(source))) return false;
  // A plain file, or one make cannot make (it stops there and runs nothing more).
  return true;
}

bool makefile_reader::visit(const std::string& target, int depth) {
  if (depth > kMaxDepth || visited_.size() > kMaxTargets) return false;
  if (!visited_.insert(target).second) return true;
  auto found = rules_.find(target);
  if (found == rules_.end()) return implicit(target, depth);
  const rule& r = found->second;
  if (r.uncertain) return false;
  for (const auto& prereq : r.prereqs)
    if (!visit(prereq, depth + 1)) return false;
  if (r.recipe.empty()) return implicit(target, depth);
  return add_recipe(r.recipe, rule_context{target, r.prereqs, r.stem});
}

lines makefile_reader::goal_lines() {
  if (involved_ || request_.unknowable) return std::nullopt;
  // A makefile it includes that a rule would make first is known only once that has run.
  for (const auto* missing : {&missing_optional_, &missing_required_names_})
    for (const auto& name : *missing)
      if (made_by_a_rule(name)) return std::nullopt;
  if (!missing_required_names_.empty()) return std::vector<std::string>{};  // make stops before any recipe
  std::vector<std::string> goals = request_.goals;
  if (goals.empty()) {
    std::string goal = first_goal_;
    if (default_goal_) {
      auto named = expand(*default_goal_, nullptr, 0);
      if (!named) return std::nullopt;
      goal = std::string(trim(*named));
    }
    if (goal.empty()) return std::vector<std::string>{};  // make finds nothing to do
    goals.push_back(std::move(goal));
  }
  for (const auto& goal : goals)
    if (!visit(goal, 0)) return std::nullopt;
  return std::move(out_);
}

}  // namespace

lines recipe_lines(std::string_view makefile, const task_request& request, const make_folder& folder) {
  makefile_reader reader(request, folder);
  reader.read(makefile);
  return reader.goal_lines();
}

}  // namespace corvane::task_runners
