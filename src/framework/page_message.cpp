#include "framework/page_message.hpp"

namespace corvane::framework {

using nlohmann::json;

std::optional<page_message> read_page_message(std::string_view text) {
  auto message = json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  // Looked at member by member: value("kind", "") would throw for a kind that is no string, and an
  // exception here would end the app from inside the web view's callback.
  auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string() || kind->get_ref<const std::string&>() != "invoke")
    return std::nullopt;
  // The shim never repeats a member; one repeated inside the arguments is the call's argument
  // error, answered as such.
  auto repeated = first_repeated_member(text);
  if (repeated && (repeated->size() < 2 || repeated->front() != "args")) return std::nullopt;
  auto id = message.find("id");
  auto cmd = message.find("cmd");
  if (id == message.end() || !id->is_number_integer() || cmd == message.end() || !cmd->is_string())
    return std::nullopt;
  page_message out;
  out.id = id->get<std::int64_t>();
  out.cmd = cmd->get<std::string>();
  if (auto key = message.find("key"); key != message.end() && key->is_string()) out.key = key->get<std::string>();
  out.args = message.contains("args") ? std::move(message["args"]) : json::object();
  if (repeated) out.repeated_in_args.assign(repeated->begin() + 1, repeated->end());
  return out;
}

std::expected<const command_table::entry*, std::string> admit_page_call(const command_table& commands,
                                                                        page_message& message) {
  const auto* entry = commands.find(message.cmd);
  if (!entry) return std::unexpected(command_table::not_found(message.cmd));
  if (!message.repeated_in_args.empty() && message.args.is_object())
    return std::unexpected(command_table::repeated_member(message.cmd, message.repeated_in_args));
  if (auto refused = command_table::decode_args(message.cmd, *entry, message.args))
    return std::unexpected(std::move(*refused));
  if (message.args.is_null()) message.args = json::object();
  return entry;
}

}  // namespace corvane::framework
