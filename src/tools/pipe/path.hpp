#pragma once
// Where the tool pipe lives and how a tool server reaches it. The folder is named from the
// user id alone because the agents start tool servers with a stripped environment: both ends
// must find it without XDG_RUNTIME_DIR.
#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// "/run/user/<uid>/corvane" when the user's runtime folder exists and is the user's own,
// else "/tmp/corvane-<uid>". With create, the folder is made 0700 if missing. Either way it
// must be a real folder (not a link), owned by this user and closed to everyone else.
std::expected<std::string, std::string> tool_pipe_dir(bool create);

// Pipe names become file names: only letters, digits, "-", "_" and "." (not "." or "..").
bool valid_pipe_name(std::string_view name);

// The socket path for a pipe name inside dir.
std::expected<std::string, std::string> tool_pipe_path_in(std::string_view dir, std::string_view name);

// The uid of a connected Unix socket's peer, as the kernel recorded it at connect time.
std::optional<uid_t> peer_uid(int fd);

// Blocking client: connects to the socket at path and checks the peer is this user. Returns a
// close-on-exec descriptor.
std::expected<int, std::string> connect_tool_pipe(const std::string& path);

}  // namespace corvane
