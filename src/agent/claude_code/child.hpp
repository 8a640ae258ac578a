#pragma once
// The resident Claude Code process: started with its two files in the work folder, one input
// line per question, output read line by line on the runtime.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "agent/line_reader.hpp"
#include "agent/turn.hpp"
#include "platform/process.hpp"

namespace corvane {

struct CcChild {
  platform::child_process process;
  asio::posix::stream_descriptor input;
  line_reader output;
  std::chrono::steady_clock::time_point last_used;
  std::string model;

  CcChild(platform::child_process p, asio::posix::stream_descriptor in, asio::posix::stream_descriptor out,
          std::string m);
  // Kills the child (SIGKILL to its group) and waits for it; the pipes close with it.
  ~CcChild();
};

struct cc_start {
  std::filesystem::path program;
  std::filesystem::path work_dir;
  std::filesystem::path tool_server;  // this executable
  std::string pipe_name;
  std::string model;
};

// Writes prompt.md and mcp.json and starts the child; the failure is the turn's CliFailure.
std::expected<std::unique_ptr<CcChild>, CliFailure> start_cc_child(const asio::any_io_executor& executor,
                                                                   const cc_start& start);

// Writes the whole line; false when the child no longer reads.
asio::awaitable<bool> write_line(CcChild& child, std::string line);

}  // namespace corvane
