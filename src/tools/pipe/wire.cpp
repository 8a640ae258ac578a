#include "tools/pipe/wire.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "base/json_nesting.hpp"

namespace corvane {

using json = nlohmann::json;

void line_splitter::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    auto newline = bytes.find('\n');
    std::string_view piece = bytes.substr(0, newline);
    if (!discarding_) {
      if (partial_.size() + piece.size() > cap_ + 1) {  // +1: a "\r" before the "\n" is not content
        discarding_ = true;
        partial_.append(piece.substr(0, keep_head_ - std::min(keep_head_, partial_.size())));
        head_ = partial_.substr(0, keep_head_);
        partial_.clear();
        partial_.shrink_to_fit();
      } else {
        partial_.append(piece);
      }
    }
    if (newline == std::string_view::npos) return;
    bytes.remove_prefix(newline + 1);
    if (discarding_) {
      ready_.push_back({{}, true, std::exchange(head_, {})});
      discarding_ = false;
      continue;
    }
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    if (partial_.size() > cap_) {
      ready_.push_back({{}, true, partial_.substr(0, keep_head_)});
      partial_.clear();
      continue;
    }
    ready_.push_back({std::move(partial_), false});
    partial_.clear();
  }
}

std::optional<line_splitter::line> line_splitter::next() {
  if (ready_.empty()) return std::nullopt;
  line out = std::move(ready_.front());
  ready_.pop_front();
  return out;
}

std::optional<line_splitter::line> line_splitter::finish() {
  if (discarding_) {
    discarding_ = false;
    return line{{}, true, std::exchange(head_, {})};
  }
  if (partial_.empty()) return std::nullopt;
  line out{std::move(partial_), false};
  partial_.clear();
  if (!out.text.empty() && out.text.back() == '\r') out.text.pop_back();
  // feed() holds one byte past the cap for a "\r" that may still come; without it the line is over.
  if (out.text.size() > cap_) return line{{}, true, out.text.substr(0, keep_head_)};
  return out;
}

std::string pipe_request_line(const ToolCall& call) {
  json request = {{"call", {{"id", call.id}, {"input", call.input}, {"name", call.name}}}};
  return dump_json(request) + "\n";
}

std::string pipe_reply_line(const ToolOutcome& outcome) {
  // Written in field order (ok, content); the blocks keep their own sorted members.
  std::string line = outcome.ok ? "{\"ok\":true,\"content\":" : "{\"ok\":false,\"content\":";
  line += dump_json(outcome.content.is_array() ? outcome.content : json::array());
  line += "}\n";
  return line;
}

namespace {

// Finds a member given twice in the record object: the root (reply) or the root's "call"
// member (request). The DOM parser keeps the last of two, so this needs its own pass.
class duplicate_finder : public json::json_sax_t {
 public:
  explicit duplicate_finder(bool record_is_call) : record_is_call_(record_is_call) {}
  bool found() const { return found_; }

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    bool record = record_is_call_ ? (frames_.size() == 1 && frames_.back().object && frames_.back().last_key == "call")
                                  : frames_.empty();
    frames_.push_back({true, record, {}, {}});
    return true;
  }
  bool key(string_t& name) override {
    auto& top = frames_.back();
    top.last_key = name;
    if (top.record && !top.keys.insert(name).second) found_ = true;
    return true;
  }
  bool end_object() override { return pop(); }
  bool start_array(std::size_t) override {
    frames_.push_back({false, false, {}, {}});
    return true;
  }
  bool end_array() override { return pop(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct frame {
    bool object;
    bool record;
    std::set<std::string> keys;
    std::string last_key;
  };
  bool value() {
    if (!frames_.empty()) frames_.back().last_key.clear();
    return true;
  }
  bool pop() {
    frames_.pop_back();
    return value();
  }
  bool record_is_call_;
  bool found_ = false;
  std::vector<frame> frames_;
};

bool has_duplicate_member(std::string_view line, bool record_is_call) {
  duplicate_finder finder(record_is_call);
  json::sax_parse(line, &finder, json::input_format_t::json, false);
  return finder.found();
}

std::expected<ToolCall, std::string> call_from(const json& value) {
  if (value.is_array()) {
    if (value.size() != 3) return std::unexpected("call array must have three elements");
    if (!value[0].is_string() || !value[1].is_string()) return std::unexpected("call id and name must be texts");
    return ToolCall{value[0].get<std::string>(), value[1].get<std::string>(), value[2]};
  }
  if (!value.is_object()) return std::unexpected("call must be an object or an array");
  auto id = value.find("id");
  auto name = value.find("name");
  auto input = value.find("input");
  if (id == value.end() || name == value.end() || input == value.end()) return std::unexpected("call member missing");
  if (!id->is_string() || !name->is_string()) return std::unexpected("call id and name must be texts");
  return ToolCall{id->get<std::string>(), name->get<std::string>(), *input};
}

}  // namespace

std::expected<ToolCall, std::string> read_pipe_request(std::string_view line) {
  if (!json_nesting_within(line)) return std::unexpected("request nests too deeply");
  json request = json::parse(line, nullptr, false);
  if (request.is_discarded()) return std::unexpected("request is not JSON");
  if (has_duplicate_member(line, true)) return std::unexpected("call member given twice");
  json call;  // null when the request has no "call" or is not an object
  if (request.is_object())
    if (auto it = request.find("call"); it != request.end()) call = *it;
  return call_from(call);
}

std::expected<ToolOutcome, std::string> read_pipe_reply(std::string_view line) {
  if (!json_nesting_within(line)) return std::unexpected("reply nests too deeply");
  json reply = json::parse(line, nullptr, false);  // also refuses anything but white space after the value
  if (reply.is_discarded()) return std::unexpected("reply is not JSON");
  if (reply.is_array()) {
    if (reply.size() != 2 || !reply[0].is_boolean() || !reply[1].is_array())
      return std::unexpected("reply array must be [ok, content]");
    return ToolOutcome{reply[0].get<bool>(), reply[1]};
  }
  if (!reply.is_object()) return std::unexpected("reply must be an object or an array");
  if (has_duplicate_member(line, false)) return std::unexpected("reply member given twice");
  auto ok = reply.find("ok");
  auto content = reply.find("content");
  if (ok == reply.end() || content == reply.end() || !ok->is_boolean() || !content->is_array())
    return std::unexpected("reply needs ok and content");
  return ToolOutcome{ok->get<bool>(), *content};
}

}  // namespace corvane
