#pragma once
// The server-sent-events framing of the messages API's streamed reply, independent of where the
// transport happens to cut the body: a character split across two reads, or a "\r\n" torn
// between them, reads the same as the whole body would.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::api {

class sse_reader {
 public:
  // An event that has not ended after this many bytes is no event the API sends: the reader
  // stops keeping it and reports overflow.
  static constexpr std::size_t max_event_bytes = std::size_t(8) << 20;

  // The next piece of the body, of any size. Invalid UTF-8 becomes U+FFFD and "\r\n" becomes
  // "\n", both as if the body had been decoded whole.
  void feed(std::string_view bytes);

  // The next whole event (one that ended with a blank line): its "data:" values (one blank
  // after the colon dropped) joined with "\n", empty when it had none; valid until the next
  // call of feed or next. False when no whole event is buffered yet. Other fields (event:, id:,
  // comments) are dropped.
  bool next(std::string_view& data);

  // An event grew past max_event_bytes; nothing more is read.
  bool overflowed() const { return overflowed_; }

 private:
  void append_decoded(std::string_view bytes);

  std::string carry_;      // a cut character, or a final "\r", waiting for the next piece
  std::string text_;       // decoded text; everything before read_ has been handed out
  std::size_t read_ = 0;
  std::size_t searched_ = 0;  // no "\n\n" starts before this
  std::string joined_;        // the data of an event with several data lines
  bool overflowed_ = false;
};

}  // namespace corvane::api
