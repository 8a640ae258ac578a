// The files the stores read back: reminders.json, todos.json, provider.json and ledger.json. Any
// text is a list, a choice, a month's spend, or nothing (the file is then set aside), and
// whatever is read writes back to a file that reads the same again.
#include <nlohmann/json.hpp>

#include "agent/api/cost.hpp"
#include "agent/provider.hpp"
#include "services/scheduler/list_file.hpp"
#include "services/scheduler/reminder.hpp"
#include "services/todo/todo.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

namespace {

template <class T>
void round_trip(std::string_view text, std::optional<T> (*read)(const nlohmann::json&),
                nlohmann::ordered_json (*write)(const T&)) {
  auto records = parse_records(text, read);
  if (!records) return;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& record : *records) list.push_back(write(record));
  const std::string saved = compact_json(list);
  auto again = parse_records(saved, read);
  require(again.has_value(), "a saved list reads back");
  require(*again == *records, "a saved list reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: round_trip<Reminder>(text, read_reminder, reminder_json); break;
    case 1: round_trip<Todo>(text, read_todo, todo_json); break;
    case 2:
      if (auto provider = parse_saved_provider(text)) {
        const std::string saved = nlohmann::json{{"provider", provider_name(*provider)}}.dump();
        require(parse_saved_provider(saved) == provider, "a saved choice reads back the same");
      }
      break;
    case 3: {
      const api::Ledger ledger = api::parse_ledger(text);
      require(utf8::is_valid(ledger.month), "a month read is UTF-8");
      const api::Ledger again = api::parse_ledger(api::ledger_json(ledger));
      require(again.month == ledger.month && again.krw == ledger.krw, "a saved ledger reads back the same");
      break;
    }
  }
  return 0;
}
