#pragma once
// What an API question cost in won, from the token counts and a fixed price table, and the
// month's running total in ledger.json.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "agent/api/reply.hpp"

namespace corvane::api {

// One model's counts summed over every request of one question.
struct ModelUsage {
  std::string model;
  TokenCounts counts;
};

// Dollars per million tokens, and how a question's usage turns into won.
struct Prices {
  double input = 0;
  double output = 0;
  bool operator==(const Prices&) const = default;
};
Prices prices_for(const ModelUsage& usage);
double turn_cost_krw(std::span<const ModelUsage> usage, double krw_rate);

// ledger.json: the month ("%Y-%m", local time) and its spend in won.
struct Ledger {
  std::string month;
  double krw = 0;
};

// The ledger in the text; a text that is not {"month": text, "krw": number} gives the empty
// ledger (month "", krw 0).
Ledger parse_ledger(std::string_view text);
// Written in field order, the number always with a fraction: {"month":"2026-12","krw":12.0}.
std::string ledger_json(const Ledger& ledger);

// The local date as "%Y-%m".
std::string current_month();

// What add did: the month's total, and when the file could not be written, the user's text
// saying so, where and why.
struct ledger_update {
  double total = 0;
  std::optional<std::string> unwritten;
};

// The ledger file. Reads take no lock (a save swaps the file whole); only the API question
// writes, and one question runs at a time. Spend that a save could not write waits to be added
// at that month's next save, so a folder that was unwritable for a while loses nothing of the
// month: it waits in the unsaved file, a private file in another folder (the app's state
// folder), so that a restart before the next save keeps it too, and only while the app runs
// when that file cannot be written either. The unsaved file marks what a save is adding before
// the save, so spend that was added before a crash is not added again. Every save marks what it
// adds there, the question's cost included, so a crash at any step of it leaves that spend
// counted exactly once after a restart; temporaries that a killed save left are swept.
class ledger_file {
 public:
  explicit ledger_file(std::filesystem::path path, std::optional<std::filesystem::path> unsaved = std::nullopt)
      : path_(std::move(path)), unsaved_(std::move(unsaved)) {}

  Ledger read() const;
  // The month's spend: the ledger's total when it is of `month`, else 0, and what is unsaved of it.
  double month_spend(std::string_view month) const;
  // Adds `cost` and what is unsaved of the month to the month's total (a ledger of another
  // month starts again from 0), writes the file atomically and returns the new total. When the
  // write fails, the total is still returned and all that it adds to the file waits as unsaved.
  ledger_update add(double cost, std::string_view month) const;

  // Called at each step of add, in this order where add gets there: "begin", "mark written"
  // (whole in its temporary file, not yet in place), "marked", "ledger written", "saved",
  // "unmark written", "done". Tests stop a save at a step and kill it there.
  void on_step(std::function<void(std::string_view)> hook) { step_ = std::move(hook); }

 private:
  std::filesystem::path path_;
  std::optional<std::filesystem::path> unsaved_;
  std::function<void(std::string_view)> step_;
};

}  // namespace corvane::api
