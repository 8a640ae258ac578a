#pragma once
// The app's conversation state: what the tool side shares with the turns, the three providers'
// conversations behind their asynchronous locks, the two login states and the busy flag.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "agent/api/client.hpp"
#include "agent/async_lock.hpp"
#include "agent/events.hpp"
#include "agent/login.hpp"
#include "agent/stopper.hpp"
#include "base/guarded.hpp"
#include "platform/secret_store.hpp"
#include "tools/approvals.hpp"
#include "tools/contract/turn.hpp"
#include "tools/control/backend.hpp"
#include "tools/control/job.hpp"

namespace corvane {

// One earlier question (as sent, with its attached-files line) and its answer.
struct PastTurn {
  std::string question;
  std::string answer;
};

struct CcChild;  // the resident Claude Code process (claude_code/child.hpp)

struct CcResult {
  std::string subtype;
  std::string result;
  bool is_error = false;
};

struct CcSession {
  RateWindow five_hour;
  RateWindow seven_day;
  std::optional<CcResult> last_result;
  bool escalate_seen = false;
  std::unique_ptr<CcChild> child;
  std::vector<PastTurn> turns;
  bool escalated = false;
  CcSession();
  CcSession(CcSession&&) noexcept;
  CcSession& operator=(CcSession&&) noexcept;
  ~CcSession();
};

struct CodexSession {
  std::vector<PastTurn> turns;
  std::optional<std::string> thread_id;
};

struct ApiConversation {
  nlohmann::json history = nlohmann::json::array();
  bool escalated = false;
};

// What the app fixes at start-up and tests replace: where the agent keeps its files, the keyring
// entry, and the idle stop's times.
struct agent_settings {
  // None: app_data_dir(); the work folders fall back to the temporary folder when neither works.
  std::optional<std::filesystem::path> data_dir;
  // Where what the data folder could not take waits (the month's unsaved spend). None:
  // app_state_dir(), or beside data_dir as "<data_dir>-state" when data_dir is given.
  std::optional<std::filesystem::path> state_dir;
  std::shared_ptr<platform::secret_store> keys;
  env_reader env = process_env;
  std::chrono::milliseconds idle_wait{91'000};  // after a successful turn
  std::chrono::milliseconds idle_limit{90'000};  // unused this long: the child ends
  // A command-line agent that writes nothing this long while no confirmation waits is taken
  // for hung: its turn ends and the agent is stopped.
  std::chrono::milliseconds quiet_limit{300'000};
  // The window the user worked in before asking (the hover watcher keeps it); none: 0.
  std::function<window_handle()> foreground;
  // The running executable for the tool server entry; none: /proc/self/exe.
  std::optional<std::filesystem::path> tool_server;
  // The messages API client; none: the one for the vendor's host, made on first use.
  std::shared_ptr<api::messages_client> api_client;
};

struct AgentState {
  std::string pipe_name;
  std::shared_ptr<PendingConfirms> confirmations = std::make_shared<PendingConfirms>();
  std::shared_ptr<TurnSlot> turn_slot = std::make_shared<TurnSlot>();
  std::shared_ptr<JobSlot> job_slot = std::make_shared<JobSlot>();
  std::shared_ptr<ControlBackend> backend = std::make_shared<NoControlBackend>();
  // The island's X window (0 until start-up has it), which every turn's screen pictures leave
  // out. Written once on the UI thread, read by turns on the runtime.
  std::atomic<std::uint64_t> island_window{0};

  // Taken one at a time, each for a whole provider run; reset takes them in this order.
  async_guarded<ApiConversation> api;
  async_guarded<CodexSession> codex;
  async_guarded<CcSession> cc;
  guarded<CliStatus> cc_status;
  guarded<CliStatus> codex_status;
  // Sign-in checks of each agent under way (check_sign_in): the page shows that the check runs,
  // and a question for that agent waits for its answer.
  std::atomic<int> cc_checks{0};
  std::atomic<int> codex_checks{0};
  std::atomic<bool> busy{false};
  // Stops the running question, whatever its route, on a reset and at the app's end.
  turn_stopper turn_stop;

  agent_settings settings;

  // The reminder and to-do stores every turn's tools reach; set once by start-up.
  std::shared_ptr<store_tools> stores;
  // The document tools' writers every turn's tools reach; set once by start-up.
  const document_makers* documents = nullptr;
};

}  // namespace corvane
