#pragma once
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The pure parts of the HWP 5.0 reader: the record walk of one section and raw inflate.
namespace corvane::attach {

// The tag of the paragraph-text record.
inline constexpr uint32_t hwp_para_text_tag = 67;

// Appends the paragraphs of one decoded section: every non-blank paragraph-text record as one
// line without trailing white space. A record that runs past the end, or one no HWP writer
// makes (a tag below the first record tag, a level more than one below the record before it,
// a section that does not begin at level 0), stops the walk: damaged bytes would otherwise be
// read as records. False then, or when bytes too few for a header are left over.
bool walk_hwp_records(std::string_view section, std::string& out);

// The same walk over a section that arrives in pieces, so a large section is never held
// whole: records split between pieces wait in a small buffer for the rest.
//
// `enough`: once the output is longer, the rest of the section adds nothing. The reader stops
// after the section that passes its output stop and the text is then cut far below it, so
// the rest could never reach the model; it would only cost memory for a huge section.
class hwp_record_walker {
 public:
  explicit hwp_record_walker(std::string& out, size_t enough = SIZE_MAX)
      : out_(out), enough_(enough) {}
  void feed(std::string_view chunk);
  // True when the section ended exactly after its last record (or gave enough before).
  bool finish() const { return pending_.empty() && !broken_; }

  // Where the walk stands between records: the level of the last record, none before the first.
  struct place {
    bool started = false;
    uint32_t level = 0;
  };

 private:
  std::string& out_;
  size_t enough_;
  std::string pending_;
  std::u16string kept_;
  place place_;
  bool broken_ = false;  // a record no writer makes: the rest is not read
};

// One paragraph-text record's data (16-bit little-endian units) with the inline controls
// turned into tabs, line feeds, hyphens and blanks or dropped.
std::string hwp_para_text(std::string_view data);

// Raw deflate (no zlib header) decoding that keeps its state and output buffer from one
// stream to the next: a body of thousands of small sections would otherwise set both up again
// for every one of them. One thread at a time.
class raw_inflater {
 public:
  raw_inflater();
  ~raw_inflater();
  raw_inflater(const raw_inflater&) = delete;
  raw_inflater& operator=(const raw_inflater&) = delete;

  // Decodes `data` to its end and hands it to `sink` piece by piece; false when the data is
  // damaged, ends early, or inflates past `cap` bytes (the pieces already handed over are
  // then the caller's to discard). Whatever came before, each stream starts afresh.
  bool inflate(std::string_view data, uint64_t cap,
               const std::function<void(std::string_view)>& sink);
  // Whether the last inflate stopped at its cap rather than at damage.
  bool over_cap() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// The same for a single stream.
bool inflate_raw_chunks(std::string_view data, uint64_t cap,
                        const std::function<void(std::string_view)>& sink);
// The whole decoded data, or nothing.
std::optional<std::string> inflate_raw(std::string_view data, uint64_t cap);

}  // namespace corvane::attach
