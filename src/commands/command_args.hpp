#pragma once
// Reading a program's arguments the getopt way, for the command tool's rules on what deletes or
// writes over files (command_danger.cpp, command_writes.cpp). Pure.
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/shell_words.hpp"

namespace corvane::command_danger::args {

using shell_words::word;

inline bool any_arg(std::span<const word> args, std::initializer_list<std::string_view> texts) {
  return std::any_of(args.begin(), args.end(), [&](const word& w) {
    return std::find(texts.begin(), texts.end(), w.text) != texts.end();
  });
}

// The first word that is no option, skipping the values of the options listed in value_options
// (written apart from their option: "-C dir", "--git-dir dir").
inline std::string_view subcommand(std::span<const word> args, std::initializer_list<std::string_view> value_options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if (t == "--") return i + 1 < args.size() ? std::string_view(args[i + 1].text) : std::string_view();
    if (!t.starts_with('-')) return t;
    if (std::find(value_options.begin(), value_options.end(), t) != value_options.end()) ++i;
  }
  return {};
}

// Devices that take whatever is written and keep nothing.
inline bool discards_writes(std::string_view path) {
  return path == "/dev/null" || path == "/dev/stdout" || path == "/dev/stderr" || path.starts_with("/dev/fd/") ||
         path.starts_with("/proc/self/fd/");
}

// The words after the subcommand, for rules that look at its own options.
inline std::span<const word> after_subcommand(std::span<const word> args, std::string_view sub) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i].text == sub) return args.subspan(i + 1);
  return {};
}

inline bool starts_any(std::span<const word> args, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(args.begin(), args.end(), [&](const word& w) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return w.text.starts_with(p); });
  });
}

// Whether a cluster of short options ("-ni", "-Ei.bak") holds one of `letters` before the first
// letter that takes a value (the rest of the cluster is that value).
inline bool short_option(std::span<const word> args, std::string_view letters, std::string_view value_letters) {
  return std::any_of(args.begin(), args.end(), [&](const word& w) {
    std::string_view t = w.text;
    if (t.size() < 2 || t[0] != '-' || t[1] == '-') return false;
    for (char c : t.substr(1)) {
      if (letters.find(c) != std::string_view::npos) return true;
      if (value_letters.find(c) != std::string_view::npos) return false;
    }
    return false;
  });
}

// Arguments read the getopt way: operands, and the values of the options that take one (short
// letters in value_letters, taking the rest of their cluster or the next word; long names listed
// between blanks in value_longs taking the next word, any long one taking "=value").
struct parsed_args {
  std::vector<word> operands;
  std::vector<std::pair<std::string, word>> values;  // "-o" or "--output", then the value
  std::vector<std::string> flags;                    // every option given, "-x" or "--name"
  bool has(std::initializer_list<std::string_view> names) const {
    return std::any_of(flags.begin(), flags.end(), [&](const std::string& f) {
      return std::find(names.begin(), names.end(), f) != names.end();
    });
  }
  std::optional<word> value(std::initializer_list<std::string_view> names) const {
    std::optional<word> last;
    for (const auto& [name, v] : values)
      if (std::find(names.begin(), names.end(), name) != names.end()) last = v;
    return last;
  }
};

inline bool listed(std::string_view blank_separated, std::string_view name) {
  return blank_separated.find(" " + std::string(name) + " ") != std::string_view::npos;
}

inline parsed_args parse_args(std::span<const word> args, std::string_view value_letters, std::string_view value_longs) {
  parsed_args out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if (t == "--") {
      out.operands.insert(out.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (t.size() < 2 || t[0] != '-') {
      out.operands.push_back(args[i]);
    } else if (t.starts_with("--")) {
      std::size_t eq = t.find('=');
      std::string name(t.substr(0, eq));
      out.flags.push_back(name);
      if (eq != std::string_view::npos) {
        word v = args[i];
        v.text = t.substr(eq + 1);
        out.values.emplace_back(name, std::move(v));
      } else if (listed(value_longs, name) && i + 1 < args.size()) {
        out.values.emplace_back(name, args[++i]);
      }
    } else {
      for (std::size_t k = 1; k < t.size(); ++k) {
        std::string name{'-', t[k]};
        out.flags.push_back(name);
        if (value_letters.find(t[k]) == std::string_view::npos) continue;
        if (k + 1 < t.size()) {
          word v = args[i];
          v.text = t.substr(k + 1);
          out.values.emplace_back(name, std::move(v));
        } else if (i + 1 < args.size()) {
          out.values.emplace_back(name, args[++i]);
        }
        break;
      }
    }
  }
  return out;
}

// git checkout's options that take a value, and those that make a branch (their operand is a
// starting point, no path).
constexpr std::string_view kCheckoutValueLetters = "bB";
constexpr std::string_view kCheckoutValueLongs = " --orphan --conflict --pathspec-from-file ";

}  // namespace corvane::command_danger::args
