#include "base/redact.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace corvane {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::size_t kNone = std::string_view::npos;
// Shorter runs after "Bearer" are words of a sentence ("the bearer of bad news"), not tokens.
constexpr std::size_t kMinBearerToken = 16;

bool is_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// What an OAuth bearer token may hold (RFC 6750's b64token).
bool is_token_char(char c) {
  return is_key_char(c) || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
}

bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text holds `lower` at `at`, ignoring ASCII case.
bool has_word_at(std::string_view text, std::size_t at, std::string_view lower) {
  if (text.size() - at < lower.size()) return false;
  for (std::size_t k = 0; k < lower.size(); ++k)
    if (ascii_lower(text[at + k]) != lower[k]) return false;
  return true;
}

bool has_at(std::string_view text, std::size_t at, std::string_view part) {
  return text.size() - at >= part.size() && text.substr(at, part.size()) == part;
}

// The ways a key copied out of a terminal or a JSON text is broken: a real line break (also a
// lone carriage return) or its escape, longest first.
constexpr std::string_view kBreaks[] = {"\\r\\n", "\r\n", "\\n", "\\r", "\n", "\r"};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A line break at `at` and the indentation after it: its length, 0 when there is none.
std::size_t line_break_at(std::string_view text, std::size_t at) {
  for (std::string_view brk : kBreaks)
    if (has_at(text, at, brk)) {
      std::size_t end = at + brk.size();
      while (end < text.size() && is_blank(text[end])) ++end;
      return end - at;
    }
  return 0;
}

// The same, ending at `end`: its length, 0 when there is none.
std::size_t line_break_before(std::string_view text, std::size_t end) {
  std::size_t at = end;
  while (at > 0 && is_blank(text[at - 1])) --at;
  for (std::string_view brk : kBreaks)
    if (at >= brk.size() && text.substr(at - brk.size(), brk.size()) == brk) return end - at + brk.size();
  return 0;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// What quotes or comments out the line a key's rest stands on: a mail's or a chat's quoting
// ("> ", "> > "), a comment's marker ("# ", "// ", "-- ", "; ", " * ").
constexpr std::string_view kLineMarkers[] = {"//", "--", ">", "#", ";", "*"};

// The markers at `at` with the blanks after each: their length, 0 when there are none.
std::size_t line_markers_at(std::string_view text, std::size_t at) {
  std::size_t i = at;
  for (bool more = true; more;) {
    more = false;
    for (std::string_view marker : kLineMarkers)
      if (has_at(text, i, marker)) {
        i += marker.size();
        while (i < text.size() && is_blank(text[i])) ++i;
        more = true;
        break;
      }
  }
  return i - at;
}

// Between a key's part that ends at `at` and its rest on the next line: the line break with the
// indentation after it, and what code, a shell or a quoted message writes around it: a closing
// quote, a "+" and the opening quote of a concatenation ("…" + / "…"), a backslash that goes on
// with a shell line, a quoting or comment marker. Its length, 0 when no break is there.
std::size_t key_gap_at(std::string_view text, std::size_t at) {
  std::size_t i = at;
  const auto skip_blanks = [&] {
    while (i < text.size() && is_blank(text[i])) ++i;
  };
  if (i < text.size() && is_quote(text[i])) {
    const char quote = text[i++];
    skip_blanks();
    if (i < text.size() && text[i] == '+') ++i;
    skip_blanks();
    const std::size_t brk = line_break_at(text, i);
    if (brk == 0) return 0;
    i += brk;
    if (i < text.size() && text[i] == '+') ++i;
    skip_blanks();
    return i < text.size() && text[i] == quote ? i + 1 - at : 0;
  }
  // A backslash before a real break; before an 'n' or an 'r' it is the escaped break itself.
  if (i + 1 < text.size() && text[i] == '\\' && (text[i + 1] == '\n' || text[i + 1] == '\r')) ++i;
  const std::size_t brk = line_break_at(text, i);
  if (brk == 0) return 0;
  i += brk;
  return i + line_markers_at(text, i) - at;
}

// A dash as written plainly, JSON-escaped or URL-encoded.
std::size_t dash_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '-') return 1;
  if (has_word_at(text, at, "\\u002d")) return 6;
  if (has_word_at(text, at, "%2d")) return 3;
  return 0;
}

// The end of the key prefix that starts at `at`, written with any of those dashes and with
// line breaks between its characters; kNone when there is none.
std::size_t key_prefix_end(std::string_view text, std::size_t at) {
  for (std::size_t k = 0; k < api_key_prefix.size(); ++k) {
    if (k > 0) at += line_break_at(text, at);
    if (api_key_prefix[k] == '-') {
      std::size_t n = dash_at(text, at);
      if (n == 0) return kNone;
      at += n;
    } else {
      if (at >= text.size() || text[at] != api_key_prefix[k]) return kNone;
      ++at;
    }
  }
  return at;
}

// The shortest run taken for a secret: words of a text and most names in code are shorter.
constexpr std::size_t kMinSecret = 16;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a run mixes letters with digits or both cases of letters, as random keys do.
bool mixes_classes(std::string_view run) {
  bool lower = false, upper = false, digit = false;
  for (char c : run) {
    lower = lower || is_lower(c);
    upper = upper || is_upper(c);
    digit = digit || is_digit(c);
  }
  return (lower && upper) || ((lower || upper) && digit);
}

// Whether a word of a name reads as one: a long one holds a vowel, as random letters seldom do
// all through a run.
bool reads_as_word(std::string_view word) {
  if (word.size() < 5) return true;
  for (char c : word)
    if (std::string_view("aeiouyAEIOUY").find(c) != std::string_view::npos) return true;
  return false;
}

// Whether a run is a name made of ordinary words, as code writes them: camelCase, PascalCase,
// snake_case or CONSTANT_CASE parts, joined by dots of a member access (process.env.API_TOKEN,
// tokenProvider.getAccessToken). No digit, and every capitalised or lower-case word at least two
// letters long: the case of random letters flips too often for that.
bool is_name_of_words(std::string_view run) {
  bool any = false;
  for (std::size_t i = 0; i < run.size();) {
    const char c = run[i];
    if (is_digit(c)) return false;
    if (!is_lower(c) && !is_upper(c)) {
      ++i;
      continue;
    }
    any = true;
    std::size_t upper_end = i;
    while (upper_end < run.size() && is_upper(run[upper_end])) ++upper_end;
    std::size_t lower_end = upper_end;
    while (lower_end < run.size() && is_lower(run[lower_end])) ++lower_end;
    if (lower_end == upper_end) {
      i = upper_end;  // an acronym or a CONSTANT's word
      continue;
    }
    // The last capital starts the word that the lower-case letters go on ("XMLHttp": XML, Http).
    const std::size_t word = upper_end > i ? upper_end - 1 : i;
    if (lower_end - upper_end < 2 || !reads_as_word(run.substr(word, lower_end - word))) return false;
    i = lower_end;
  }
  return any;
}

// Whether a run is the name of a type or a function with digits in it, as code writes them
// ("OAuth2AccessTokenResponseClient", "S3TokenRefresherFactory", "Sha256TokenHasher"): a name of
// words once each group of at most three digits that follows a letter is left out, holding a
// capitalised word. Random letters and digits seldom part so; a capital leading lower-case letters
// keeps all-capital keys ("AKIAIOSFODNN7EXAMPLE") and hex out.
constexpr std::size_t kMaxDigitsInName = 3;

bool is_name_with_digits(std::string_view run) {
  std::string letters;
  bool capitalised = false;
  for (std::size_t i = 0; i < run.size();) {
    if (!is_digit(run[i])) {
      capitalised = capitalised || (is_upper(run[i]) && i + 2 < run.size() && is_lower(run[i + 1]) && is_lower(run[i + 2]));
      letters += run[i++];
      continue;
    }
    std::size_t end = i;
    while (end < run.size() && is_digit(run[end])) ++end;
    if (i == 0 || !(is_lower(run[i - 1]) || is_upper(run[i - 1])) || end - i > kMaxDigitsInName) return false;
    i = end;
  }
  return capitalised && is_name_of_words(letters);
}

// Whether a run looks like a key or a token rather than a word, a name or a number of the text:
// long enough, mixing letters with digits or both cases of letters, as random keys do, and no
// name made of words.
bool looks_like_secret(std::string_view run) {
  return run.size() >= kMinSecret && mixes_classes(run) && !is_name_of_words(run);
}

// The last letters of every key of the vendor.
constexpr std::string_view kKeyEnd = "AA";

// Whether a short run reads as a word of a sentence ("OK", "Ok", "DONE", "No"): letters only, all
// capitals or a capital and lower-case ones, holding a vowel and a consonant, and not ending as
// the vendor's keys do. A key's last letters seldom look so; lower-case words are kept anyway.
bool reads_as_short_word(std::string_view run) {
  if (run.size() < 2 || run.ends_with(kKeyEnd) || !is_upper(run[0])) return false;
  const bool capitals = is_upper(run[1]);
  bool vowel = false, consonant = false;
  for (char c : run.substr(1))
    if (capitals ? !is_upper(c) : !is_lower(c)) return false;
  for (char c : run) {
    const bool is_vowel = std::string_view("AEIOUaeiou").find(c) != std::string_view::npos;
    vowel = vowel || is_vowel;
    consonant = consonant || !is_vowel;
  }
  return vowel && consonant;
}

// Whether the run after a line break is the rest of a key cut there: a long one as any secret;
// a short one, the last few characters of a key, when it mixes classes as a key does and is no
// word ("Please", "Retry"), or when it stands alone before the end of the line or the quote
// (`alone`) holding no lower-case letter, as a key's last "AA" or digits do; a lower-case word
// there ("ok") is the text's.
bool looks_like_key_rest(std::string_view run, bool alone) {
  if (run.size() >= kMinSecret) return looks_like_secret(run);
  if (reads_as_short_word(run)) return false;
  if (mixes_classes(run) && !is_name_of_words(run)) return true;
  return alone && !run.empty() && std::none_of(run.begin(), run.end(), is_lower);
}

// The end of a run of key characters and escaped dashes.
std::size_t key_run_end(std::string_view text, std::size_t at) {
  for (;;) {
    while (at < text.size() && is_key_char(text[at])) ++at;
    const std::size_t n = dash_at(text, at);
    if (n == 0) return at;
    at += n;
  }
}

// The end of a key's body: a run of key characters, and after a line break (with what may stand
// around it, key_gap_at) more of them only when they plainly are the rest of the key; a word on
// the next line is the text's own.
std::size_t key_body_end(std::string_view text, std::size_t at) {
  at = key_run_end(text, at);
  for (;;) {
    const std::size_t n = key_gap_at(text, at);
    if (n == 0) return at;
    const std::size_t end = key_run_end(text, at + n);
    const bool alone = end == text.size() || key_gap_at(text, end) > 0 || is_quote(text[end]);
    if (!looks_like_key_rest(text.substr(at + n, end - (at + n)), alone)) return at;
    at = end;
  }
}

// "Bearer TOKEN": the end of the token, kNone when this is no bearer token.
std::size_t bearer_end(std::string_view text, std::size_t at, std::size_t& token_start) {
  if ((at > 0 && is_word_char(text[at - 1])) || !has_word_at(text, at, "bearer")) return kNone;
  std::size_t i = at + 6;
  std::size_t blanks = i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == blanks) return kNone;
  token_start = i;
  while (i < text.size() && is_token_char(text[i])) ++i;
  return i - token_start >= kMinBearerToken ? i : kNone;
}

// The shortest header a web token has, {"alg":""} encoded: a shorter first part ("eyJ.config.json")
// is no token.
constexpr std::size_t kMinTokenHeader = 14;

// A JSON web token: three base64url parts after the encoded '{"', the last one possibly empty.
// When there is none, `failed` is where the look stopped: a token starting anywhere before it
// would stop at the same place (its first parts are tails of this one's), so none is looked for
// there again and each byte is looked at once.
std::size_t jwt_end(std::string_view text, std::size_t at, std::size_t& failed) {
  if (!has_at(text, at, "eyJ")) return kNone;
  std::size_t i = at + 3;
  for (int dot = 0; dot < 2; ++dot) {
    std::size_t part = i;
    while (i < text.size() && is_key_char(text[i])) ++i;
    // A start further on has a shorter header and stops at the same place, so a short one fails
    // for all of them.
    if ((dot == 0 && i - at < kMinTokenHeader) || (dot == 1 && i == part) || i >= text.size() || text[i] != '.') {
      failed = i;
      return kNone;
    }
    ++i;
  }
  while (i < text.size() && is_key_char(text[i])) ++i;
  return i;
}

// Runs a look found to be no secret, so that a look starting inside one (a chain of names,
// "a_token=b_token=…", or "sk-sk-sk-…") is answered without reading the run again: each byte is
// read once, whatever the text.
struct misses {
  // The value of a name ("_token", "x-api-key") from `value_from` to `value_to`: a value starting
  // inside it, after one of its '=', is a tail of the same run, ending where it ends, and no more
  // a secret than the whole (its words are the whole's last ones, its classes fewer).
  std::size_t value_from = 0, value_to = 0;
  // Another vendor's "sk-" from `other_from` to `other_to`: one starting inside it has a tail of
  // the same body, its parts the whole's last ones.
  std::size_t other_from = 0, other_to = 0;
};

// Another vendor's key, "sk-" and a long body in a key's shape ("sk-proj-…", "sk-" and 48 random
// characters), standing at the start of a word: the end of its body, kNone when there is none. A
// name that only starts with "sk-" (a pod "sk-payments-worker-7d9f8c6b5-x2x4z") has no long
// random part.
constexpr std::size_t kMinOtherKeyBody = 20;

bool has_random_part(std::string_view body) {
  for (std::size_t i = 0; i < body.size();) {
    std::size_t end = i;
    while (end < body.size() && is_word_char(body[end])) ++end;
    if (looks_like_secret(body.substr(i, end - i))) return true;
    i = end + 1;
  }
  return false;
}

std::size_t other_key_end(std::string_view text, std::size_t at, misses& missed) {
  if ((at > 0 && is_word_char(text[at - 1])) || !has_at(text, at, "sk-")) return kNone;
  if (at > missed.other_from && at < missed.other_to) return kNone;
  std::size_t end = key_body_end(text, at + 3);
  if (end - (at + 3) >= kMinOtherKeyBody && has_random_part(text.substr(at + 3, end - (at + 3)))) return end;
  missed.other_from = at;
  missed.other_to = end;
  return kNone;
}

// What follows a secret's name: optional quotes and blanks, ':' or '=', more of them, then the
// value, a run of token characters. kNone, or the end of the value with value_start set; kNone
// also for a comparison ("token == x") and for a value that does not look like a secret: a
// number, null, nothing, a comment, a reference to a variable ("${TOKEN}", "$API_KEY"), a call
// or a member of code ("CancellationToken()", "process.env.API_TOKEN").
std::size_t assigned_value_end(std::string_view text, std::size_t i, std::size_t& value_start, misses& missed) {
  auto skip = [&](std::string_view chars) {
    while (i < text.size() && chars.find(text[i]) != std::string_view::npos) ++i;
  };
  skip("\"'\\");
  skip(" \t");
  if (i >= text.size() || (text[i] != ':' && text[i] != '=')) return kNone;
  ++i;
  if (text[i - 1] == '=' && i < text.size() && text[i] == '=') return kNone;
  skip(" \t");
  skip("\"'\\");
  value_start = i;
  if (value_start > missed.value_from && value_start < missed.value_to) return kNone;
  while (i < text.size() && is_token_char(text[i])) ++i;
  const std::size_t end = i;
  skip(" \t");
  const bool call = i < text.size() && text[i] == '(';
  const std::string_view value = text.substr(value_start, end - value_start);
  if (!call && looks_like_secret(value) && !is_name_with_digits(value)) return end;
  missed.value_from = value_start;
  missed.value_to = end;
  return kNone;
}

// "x-api-key: VALUE", also as a JSON member or a query parameter.
std::size_t api_key_header_end(std::string_view text, std::size_t at, std::size_t& value_start, misses& missed) {
  if (!has_word_at(text, at, "x-api-key")) return kNone;
  return assigned_value_end(text, at + 9, value_start, missed);
}

// "…_TOKEN=VALUE" (ANTHROPIC_AUTH_TOKEN, CLAUDE_CODE_OAUTH_TOKEN, access_token in a query),
// found from the "k" at `k`.
std::size_t token_assignment_end(std::string_view text, std::size_t k, std::size_t& value_start, misses& missed) {
  if (k < 3 || !has_word_at(text, k - 3, "_token")) return kNone;
  return assigned_value_end(text, k + 3, value_start, missed);
}

// The bytes that every secret holds at a known place, chosen rare in text: the "k" of "sk-" and
// of "_token", the "J" of a web token's "eyJ", the first letters of "Bearer" and "x-api-key", each in
// both cases so that eight bytes at a time can be tested for them (any_anchor). A byte that is
// none of them is copied without a look.
constexpr std::string_view kAnchorLetters = "kjbx";
constexpr std::array<bool, 256> kAnchors = [] {
  std::array<bool, 256> anchors{};
  for (unsigned char c : kAnchorLetters) anchors[c] = anchors[c - 0x20] = true;
  return anchors;
}();

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// Whether one of eight bytes is zero (the classic test: exact, no false answers).
constexpr std::uint64_t zero_byte(std::uint64_t v) { return (v - kOnes) & ~v & (kOnes << 7); }

bool any_anchor(const char* eight) {
  std::uint64_t v;
  std::memcpy(&v, eight, 8);
  v |= kOnes * 0x20;  // upper-case letters to lower case (other bytes may fold too: checked after)
  std::uint64_t hit = 0;
  for (char letter : kAnchorLetters) hit |= zero_byte(v ^ (kOnes * static_cast<unsigned char>(letter)));
  return hit != 0;
}

// Where a key prefix would start whose "k" stands at `at`: the "s" just before it, or before a
// line break just before it.
std::size_t key_prefix_start(std::string_view text, std::size_t at) {
  if (at == 0) return kNone;
  if (text[at - 1] == 's') return at - 1;
  // Most "k"s follow a letter that ends no break: those are passed at once.
  if (std::string_view(" \t\n\rnr").find(text[at - 1]) == std::string_view::npos) return kNone;
  std::size_t brk = line_break_before(text, at);
  return brk > 0 && at > brk && text[at - brk - 1] == 's' ? at - brk - 1 : kNone;
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;      // text before this is already in out
  std::size_t no_token_to = 0;  // no web token starts before this
  misses missed;
  auto replace = [&](std::size_t from, std::string_view kept, std::size_t end) {
    out.append(text.substr(copied, from - copied)).append(kept).append(kMask);
    copied = end;
  };
  const char* bytes = text.data();
  const std::size_t size = text.size();
  for (std::size_t i = 0;; ++i) {
    while (i + 8 <= size && !any_anchor(bytes + i)) i += 8;
    while (i < size && !kAnchors[static_cast<unsigned char>(bytes[i])]) ++i;
    if (i >= size) break;
    const char c = bytes[i];
    std::size_t from = kNone, end = kNone, inner = 0;
    if ((c | 0x20) == 'k') {
      from = c == 'k' ? key_prefix_start(text, i) : kNone;
      if (from != kNone && from >= copied && (end = key_prefix_end(text, from)) != kNone) {
        replace(from, api_key_prefix, key_body_end(text, end));
      } else if (c == 'k' && i >= copied + 1 && (end = other_key_end(text, i - 1, missed)) != kNone) {
        replace(i - 1, "sk-", end);
      } else if ((end = token_assignment_end(text, i, inner, missed)) != kNone) {
        replace(i, text.substr(i, inner - i), end);
      }
    } else if (c == 'J') {
      if (i >= copied + 2 && i - 2 >= no_token_to && (end = jwt_end(text, i - 2, no_token_to)) != kNone)
        replace(i - 2, "eyJ", end);
    } else if ((c | 0x20) == 'b') {
      if ((end = bearer_end(text, i, inner)) != kNone) replace(i, text.substr(i, inner - i), end);
    } else if ((c | 0x20) == 'x' && (end = api_key_header_end(text, i, inner, missed)) != kNone) {
      replace(i, text.substr(i, inner - i), end);
    }
    if (copied > i) i = copied - 1;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace corvane
