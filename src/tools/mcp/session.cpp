/*
 * Turns one line of JSON-RPC into its answer and carries tool calls to the app over a Unix socket.
 * mcp_answer parses a line and picks a handler; for tools/call the handler runs the tool_caller it
 * was given, and to_mcp_result reshapes the outcome. A line that is too long or nested too deeply
 * is never parsed into a value: a pass over its first bytes recovers the id, so the error can
 * still be matched to its request. The pipe client sends one request, then blocks for one reply
 * line, and keeps its descriptor and partly read bytes in step.
 */
#include "tools/mcp/session.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <optional>
#include <utility>

#include "tools/registry.hpp"
#include "tools/pipe/path.hpp"
#include "base/json_nesting.hpp"
#include "base/utf8.hpp"
#include "base/version.hpp"

namespace corvane {

using json = nlohmann::json;

namespace {

// These texts travel as failed outcomes, so the agent sees a tool result with isError set and not
// a JSON-RPC error.
constexpr std::string_view kCannotConnect = "Corvane 앱과 연결하지 못했어요.";
constexpr std::string_view kConnectionLost = "Corvane 앱과 연결이 끊겼어요.";
constexpr std::string_view kStrangeReply = "앱이 이상한 답을 보냈어요.";

// send may take only part of the bytes, so the loop advances until none are left. Without
// MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which ends the process by default;
// with it the call just fails.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Takes whole groups of four, with "=" only in the last two places and nothing but "=" after the
// first one. "QQ==" passes; "Q===" fails at index 1, because 1 + 2 < 4. The empty string passes.
bool is_base64(std::string_view s) {
  if (s.size() % 4 != 0) return false;
  std::size_t pad = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      if (i + 2 < s.size()) return false;
      ++pad;
    } else if (!alpha || pad > 0) {
      return false;
    }
  }
  return true;
}

// Gives exactly one block for each element, whatever its shape: an element that is not an image
// and has no string "text" becomes an empty text block. A missing or non-string media type falls
// back to image/jpeg.
json mcp_block(const json& element) {
  if (element.is_object() && element.value("type", json()) == "image") {
    const json* data = nullptr;
    json media;
    if (auto source = element.find("source"); source != element.end() && source->is_object()) {
      if (auto d = source->find("data"); d != source->end()) data = &*d;
      if (auto m = source->find("media_type"); m != source->end()) media = *m;
    }
    // An image without valid Base64 would make the agent's client reject the whole result;
    // it is passed on as an empty text block instead.
    if (data != nullptr && data->is_string() && is_base64(data->get_ref<const std::string&>()))
      return json{{"data", *data}, {"mimeType", media.is_string() ? media : json("image/jpeg")}, {"type", "image"}};
    return json{{"text", ""}, {"type", "text"}};
  }
  std::string text;
  if (element.is_object())
    if (auto t = element.find("text"); t != element.end() && t->is_string()) text = t->get<std::string>();
  return json{{"text", std::move(text)}, {"type", "text"}};
}

json method_initialize(const json& params, const tool_caller&) {
  json version = kMcpProtocolVersion;
  // The client's own version string is echoed back unchecked; ours is the answer only when it sent
  // none.
  if (auto v = params.find("protocolVersion"); v != params.end() && v->is_string()) version = *v;
  return json{{"capabilities", {{"tools", json::object()}}},
              {"protocolVersion", std::move(version)},
              {"serverInfo", {{"name", "corvane"}, {"version", program_version}}}};
}

// Refuses nothing itself: without a string name call.name is left untouched, missing arguments
// become an empty object, and arguments of another type go on as they are.
json method_tools_call(const json& params, const tool_caller& call_tool) {
  ToolCall call;
  if (auto name = params.find("name"); name != params.end() && name->is_string()) call.name = name->get<std::string>();
  auto arguments = params.find("arguments");
  call.input = arguments != params.end() ? *arguments : json::object();
  return to_mcp_result(call_tool(call));
}

json method_ping(const json&, const tool_caller&) { return json::object(); }

using method_fn = json (*)(const json& params, const tool_caller& call_tool);
// tools/list is absent because mcp_answer writes that result as text, without a JSON value.
const std::map<std::string, method_fn, std::less<>> kMethods = {
    {"initialize", method_initialize},
    {"tools/call", method_tools_call},
    {"ping", method_ping},
};

// Follows the first bytes of a JSON object far enough to find its top-level "id", and stops at
// the first thing it cannot follow (the cut at the end of the bytes, at the latest). A number
// counts only once the parser has moved past it, so one cut short is never taken for the id.
class leading_id_finder : public json::json_sax_t {
 public:
  // Null until a whole id has been seen, so it can go into an answer as it is.
  const json& id() const { return id_; }

  bool null() override { return scalar(json()); }
  bool boolean(bool) override { return scalar(json()); }
  bool number_integer(number_integer_t value) override { return scalar(json(value), true); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(json(value), true); }
  bool number_float(number_float_t, const string_t&) override { return scalar(json()); }
  bool string(string_t& value) override { return scalar(json(value)); }
  bool binary(binary_t&) override { return scalar(json()); }
  // Depth 1 is directly inside the outer object, so in {"params":{"id":7},"id":3} the 7 is passed
  // over and 3 is taken. Any other key clears the flag, and of two top-level ids the later wins.
  bool key(string_t& name) override {
    confirm();
    id_value_next_ = depth_ == 1 && name == "id";
    return true;
  }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  // Leaves a waiting number unconfirmed: for bytes cut to {"id":12 the parser reports 12, then
  // this error, and id() stays null although the line may have said 1234.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Run at the start of every later event. With {"id":12,"method": the key event proves that 12
  // was complete, and only then does it become the id.
  void confirm() {
    if (unconfirmed_) id_ = std::move(*std::exchange(unconfirmed_, std::nullopt));
  }
  // Returning false stops the parse. The flag is taken and cleared in one step, so only the value
  // right after the key can become the id.
  bool scalar(json value, bool needs_confirming = false) {
    confirm();
    if (depth_ == 0) return false;  // the line is not an object
    if (std::exchange(id_value_next_, false)) {
      if (needs_confirming) unconfirmed_ = std::move(value);
      else id_ = std::move(value);
    }
    return true;
  }
  bool open(bool object) {
    confirm();
    if (depth_ == 0 && !object) return false;
    if (std::exchange(id_value_next_, false)) id_ = json();  // an id that is an object or array is none
    ++depth_;
    return true;
  }
  // Back at depth 0 the outer object is complete, and false ends the parse there.
  bool close() {
    confirm();
    return --depth_ > 0;
  }

  int depth_ = 0;
  bool id_value_next_ = false;
  // A number seen as the id's value but not yet known to be whole.
  std::optional<json> unconfirmed_;
  json id_;
};

}  // namespace

tool_pipe_client::tool_pipe_client(std::string pipe_name, std::string dir_override)
    : pipe_name_(std::move(pipe_name)), dir_override_(std::move(dir_override)) {}

tool_pipe_client::~tool_pipe_client() { drop(); }

// The splitter is renewed along with the descriptor; otherwise half a line from the old connection
// would be joined to the first reply on the next one.
void tool_pipe_client::drop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  reader_ = line_splitter(kPipeReplyCap);
}

// Passes false, so a missing folder is a failure here; creating it is left to the serving side.
// The detailed reasons are dropped, and call gives one text for them all.
bool tool_pipe_client::connect() {
  std::string dir = dir_override_;
  if (dir.empty()) {
    auto found = tool_pipe_dir(false);
    if (!found) return false;
    dir = *found;
  }
  auto path = tool_pipe_path_in(dir, pipe_name_);
  if (!path) return false;
  auto fd = connect_tool_pipe(*path);
  if (!fd) return false;
  fd_ = *fd;
  return true;
}

// Lines already buffered are handed out before the next read, since one read can bring in more
// than one line and reading first could block with an answer at hand.
std::optional<line_splitter::line> tool_pipe_client::read_line() {
  std::array<char, 8192> buffer;
  for (;;) {
    if (auto line = reader_.next()) return line;
    ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return reader_.finish();  // a last line without "\n" still counts
    reader_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

// A failed request is not sent again, so one call puts it on the pipe at most once; the next call
// reconnects.
ToolOutcome tool_pipe_client::call(const ToolCall& call) {
  if (fd_ < 0 && !connect()) return text_outcome(false, std::string(kCannotConnect));
  if (!send_all(fd_, pipe_request_line(call))) {
    drop();
    return text_outcome(false, std::string(kConnectionLost));
  }
  auto line = read_line();
  if (!line || (!line->too_long && !utf8::is_valid(line->text))) {
    drop();
    return text_outcome(false, std::string(kConnectionLost));
  }
  // A reply that arrived but cannot be used leaves the connection open, unlike the failures above.
  if (line->too_long) return text_outcome(false, std::string(kStrangeReply));
  auto outcome = read_pipe_reply(line->text);
  if (!outcome) return text_outcome(false, std::string(kStrangeReply));
  return *outcome;
}

// Content that is not an array gives an empty block list, not an error.
json to_mcp_result(const ToolOutcome& outcome) {
  json content = json::array();
  if (outcome.content.is_array())
    for (const auto& element : outcome.content) content.push_back(mcp_block(element));
  return json{{"content", std::move(content)}, {"isError", !outcome.ok}};
}

std::string mcp_tool_list() {
  // Written straight from the rows, in the members' byte order as the JSON writer keeps them:
  // building the catalogue's values and copying them into an answer cost the tool server as
  // much as the rest of its start.
  std::string out = R"({"tools":[)";
  for (const tool_row& row : tool_rows()) {
    if (!row.schema) continue;
    // Every finished entry ends in "}", so "[" at the end means that none has been written yet.
    // This stays right when the first rows have no schema and are skipped.
    if (out.back() != '[') out += ',';
    out += R"({"description":)" + dump_json(row.schema->description) + R"(,"inputSchema":{"properties":)";
    out += row.schema->properties.is_null() ? "{}" : dump_json(row.schema->properties);
    out += R"(,"required":[)";
    for (std::size_t i = 0; i < row.schema->required.size(); ++i)
      out += (i > 0 ? "," : "") + dump_json(row.schema->required[i]);
    out += R"(],"type":"object"},"name":)" + dump_json(row.name) + "}";
  }
  out += "]}";
  return out;
}

namespace {

// An Invalid Request error for a line that was not read, with the id its first bytes show.
std::string unread_request_answer(std::string_view head, std::string message) {
  // The parse result is ignored on purpose: bytes cut from a longer line normally end in an error,
  // and the finder keeps what it saw before that.
  leading_id_finder finder;
  json::sax_parse(head, &finder, json::input_format_t::json, false);
  json answer = {{"error", {{"code", -32600}, {"message", std::move(message)}}}, {"id", finder.id()}, {"jsonrpc", "2.0"}};
  return dump_json(answer);
}

}  // namespace

std::string mcp_overlong_answer(std::string_view head) {
  return unread_request_answer(head, "요청이 너무 길어서 읽지 않았어요 (한 줄에 " + std::to_string(kMcpLineCap) + "바이트까지).");
}

std::optional<std::string> mcp_answer(std::string_view line, const tool_caller& call_tool,
                                      std::string_view tool_list) {
  if (utf8::collapse_spaces(line).empty()) return std::nullopt;
  // Refused before parsing: the parsed value would be copied and written out recursively.
  if (!json_nesting_within(line))
    return unread_request_answer(line.substr(0, kMcpOverlongHeadKept),
                                 "요청이 너무 깊게 중첩되어 읽지 않았어요 (" + std::to_string(kJsonNestingLimit) + "단계까지).");
  json message = json::parse(line, nullptr, false);
  // A message without an id is a notification, which JSON-RPC leaves unanswered. An explicit null
  // id counts as present and is answered with null.
  if (message.is_discarded() || !message.is_object() || !message.contains("id")) return std::nullopt;
  std::string method;
  if (auto m = message.find("method"); m != message.end() && m->is_string()) method = m->get<std::string>();
  // Params of any other type, such as an array, count as absent, so the handlers can look up
  // members without checking the type.
  json params = json::object();
  if (auto p = message.find("params"); p != message.end() && p->is_object()) params = *p;

  if (method == "tools/list") {
    // The list is already JSON text, so it is spliced between handwritten members and not parsed
    // and written out again.
    std::string answer = R"({"id":)" + dump_json(message["id"]) + R"(,"jsonrpc":"2.0","result":)";
    if (tool_list.empty())
      answer += mcp_tool_list();
    else
      answer += tool_list;
    return answer + "}";
  }
  // Echoes the id with its type unchanged: 7 stays a number and "7" a string, as the client needs
  // to match them.
  json answer = {{"id", message["id"]}, {"jsonrpc", "2.0"}};
  if (auto it = kMethods.find(method); it != kMethods.end())
    answer["result"] = it->second(params, call_tool);
  else
    answer["error"] = json{{"code", -32601}, {"message", "모르는 요청: " + method}};
  return dump_json(answer);
}

}  // namespace corvane
