// Messages from the page through the bridge's reading and the argument checks of the app's whole
// page command table: whatever the page sends is dropped, refused with a text, or admitted with
// arguments of the shapes the command's body reads.
#include "framework/page_message.hpp"
#include "shell/shell.hpp"
#include "support.hpp"

using namespace corvane;
using framework::arg_type;
using fuzz::require;
using nlohmann::json;

namespace {

bool fits(framework::arg_type type, const json& value) {
  switch (type) {
    case arg_type::string: return value.is_string();
    case arg_type::boolean: return value.is_boolean();
    case arg_type::number: return value.is_number();
    case arg_type::integer:
      return value.is_number_integer() &&
             !(value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX));
    case arg_type::count: return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    case arg_type::string_list:
      if (!value.is_array()) return false;
      for (const auto& item : value)
        if (!item.is_string()) return false;
      return true;
    case arg_type::object: return value.is_object();
    case arg_type::custom: return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const framework::command_table commands = page_commands();
  auto message = framework::read_page_message(fuzz::as_text(data, size));
  if (!message) return 0;
  const json sent = message->args;
  auto admitted = framework::admit_page_call(commands, *message);
  if (!admitted) {
    require(!admitted.error().empty(), "a refusal has a text");
    require(message->args == sent, "a refused call's arguments are left as they came");
    return 0;
  }
  require(message->repeated_in_args.empty() || !sent.is_object(), "arguments with a repeated member are refused");
  const json& args = message->args;
  require(args.is_object(), "admitted arguments are an object");
  for (const auto& spec : (*admitted)->args) {
    auto found = args.find(spec.name);
    if (found == args.end() || (spec.optional && found->is_null())) {
      require(spec.optional, "a required argument is there");
      continue;
    }
    require(fits(spec.type, *found), "an admitted argument has its type");
  }
  return 0;
}
