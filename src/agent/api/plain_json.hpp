#pragma once
// A reader for the plain JSON nearly every streamed event is: objects whose members are strings,
// small non-negative integers and further objects. It makes the same calls on a SAX handler that
// nlohmann's parser makes for that text, at several times its speed, and gives up on anything
// else (arrays, literals, signs, fractions, "\u" escapes, control characters, invalid UTF-8,
// deep nesting, text after the object) by returning false, possibly after some calls: the
// caller then starts over with a fresh handler and nlohmann's parser, which decides what such
// text means. What it does read, it reads exactly as that parser would.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace corvane::api::plain_json {

template <class Handler>
class reader {
 public:
  reader(std::string_view text, Handler& handler, std::string& scratch)
      : p_(text.data()), end_(text.data() + text.size()), handler_(handler), s_(scratch) {}

  bool read() {
    skip_space();
    if (p_ == end_ || *p_ != '{' || !object(0)) return false;
    skip_space();
    return p_ == end_;
  }

 private:
  // Deeper objects are no event's; nlohmann takes them.
  static constexpr int max_depth = 8;
  // Up to 18 digits always fit an unsigned 64-bit count; longer ones are left to nlohmann.
  static constexpr int max_digits = 18;

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool object(int depth) {  // at '{'
    if (depth == max_depth) return false;
    ++p_;
    handler_.start_object(static_cast<std::size_t>(-1));
    skip_space();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      handler_.end_object();
      return true;
    }
    for (;;) {
      if (p_ == end_ || *p_ != '"' || !string()) return false;
      handler_.key(s_);
      skip_space();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_space();
      if (!value(depth)) return false;
      skip_space();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        handler_.end_object();
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skip_space();
    }
  }

  bool value(int depth) {
    if (p_ == end_) return false;
    if (*p_ == '"') {
      if (!string()) return false;
      handler_.string(s_);
      return true;
    }
    if (*p_ == '{') return object(depth + 1);
    if (*p_ < '0' || *p_ > '9') return false;
    std::uint64_t n = 0;
    if (*p_ == '0') {
      ++p_;
    } else {
      const char* start = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
        if (p_ - start == max_digits) return false;
        n = n * 10 + std::uint64_t(*p_ - '0');
        ++p_;
      }
    }
    // "01", "1.5", "1e3": not a plain count.
    if (p_ != end_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
    handler_.number_unsigned(n);
    return true;
  }

  // At '"': the decoded string into s_, past its closing quote.
  bool string() {
    ++p_;
    s_.clear();
    for (;;) {
      const char* run = p_;
      unsigned high = 0;
      while (p_ != end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20) break;
        high |= c;
        ++p_;
      }
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
      const std::string_view piece(run, std::size_t(p_ - run));
      // An escape cannot fall inside a character, so each run between escapes is whole UTF-8.
      if ((high & 0x80) != 0 && !utf8::is_valid(piece)) return false;
      s_.append(piece);
      if (*p_++ == '"') return true;
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"': s_.push_back('"'); break;
        case '\\': s_.push_back('\\'); break;
        case '/': s_.push_back('/'); break;
        case 'b': s_.push_back('\b'); break;
        case 'f': s_.push_back('\f'); break;
        case 'n': s_.push_back('\n'); break;
        case 'r': s_.push_back('\r'); break;
        case 't': s_.push_back('\t'); break;
        default: return false;  // "\u" and what is no escape at all
      }
    }
  }

  const char* p_;
  const char* end_;
  Handler& handler_;
  std::string& s_;
};

// True when `text` was plain JSON and the handler has had all its calls.
template <class Handler>
bool read(std::string_view text, Handler& handler, std::string& scratch) {
  return reader<Handler>(text, handler, scratch).read();
}

}  // namespace corvane::api::plain_json
