// Escape bound for a moment through sway's IPC (the i3-ipc protocol on $SWAYSOCK).
#include <glob.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "base/json_nesting.hpp"
#include "platform/desktop_escape.hpp"
#include "platform/single_instance.hpp"

namespace corvane::platform {
namespace sway {
namespace {

constexpr std::string_view magic = "i3-ipc";
constexpr std::uint32_t run_command = 0;
constexpr std::uint32_t get_config = 9;
constexpr std::uint32_t get_binding_state = 12;
// sway answers at once; a compositor that does not must not hold up the UI thread for long.
constexpr int reply_seconds = 2;
// A reply larger than this is no reply of sway's to these three messages.
constexpr std::uint32_t reply_limit = 4u << 20;

struct fd_guard {
  int fd;
  ~fd_guard() {
    if (fd >= 0) ::close(fd);
  }
};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool read_all(int fd, char* into, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, into, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::expected<nlohmann::json, std::string> ask(std::uint32_t type, std::string_view payload) {
  const char* path = std::getenv("SWAYSOCK");
  if (!path || !*path) return std::unexpected(std::string("not a sway session (no SWAYSOCK)"));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) return std::unexpected(std::string("SWAYSOCK is too long"));
  std::strcpy(addr.sun_path, path);
  fd_guard sock{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (sock.fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  const timeval limit{reply_seconds, 0};
  ::setsockopt(sock.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(sock.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(sock.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return std::unexpected(std::string("sway's IPC socket: ") + std::strerror(errno));
  if (!write_all(sock.fd, ipc_message(type, payload))) return std::unexpected(std::string("sway's IPC: send failed"));
  char header[14];
  if (!read_all(sock.fd, header, sizeof header) || std::string_view(header, magic.size()) != magic)
    return std::unexpected(std::string("sway's IPC gave no answer"));
  std::uint32_t size = 0;
  std::memcpy(&size, header + magic.size(), sizeof size);
  if (size > reply_limit) return std::unexpected(std::string("sway's IPC answer is too large"));
  std::string body(size, '\0');
  if (!read_all(sock.fd, body.data(), body.size())) return std::unexpected(std::string("sway's IPC answer was cut"));
  if (!json_nesting_within(body)) return std::unexpected(std::string("sway's IPC answer nests too deep"));
  auto reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded()) return std::unexpected(std::string("sway's IPC answer is not JSON"));
  return reply;
}

std::expected<void, std::string> run(const std::string& command) {
  auto reply = ask(run_command, command);
  if (!reply) return std::unexpected(reply.error());
  if (!reply->is_array() || reply->empty() || !(*reply)[0].is_object())
    return std::unexpected(std::string("sway's IPC answered the command with no result"));
  const auto& first = (*reply)[0];
  if (first.value("success", false)) return {};
  return std::unexpected("sway refused \"" + command + "\": " + first.value("error", std::string("no reason given")));
}

std::string home_path(std::string path) {
  if (path.starts_with("~/"))
    if (const char* home = std::getenv("HOME"); home && *home) path = std::string(home) + path.substr(1);
  return path;
}

// The main configuration as sway read it, with the files it includes by an absolute or home path
// (sway's IPC answers the main file alone), a few levels deep.
bool config_or_includes_bind_escape(const std::string& text, int depth) {
  if (config_binds_escape(text)) return true;
  if (depth >= 3) return false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word, pattern;
    if (!(words >> word) || word != "include" || !(words >> pattern)) continue;
    pattern = home_path(pattern);
    if (!pattern.starts_with("/")) continue;
    glob_t found{};
    if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
      for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        std::ifstream file(found.gl_pathv[i]);
        std::stringstream read;
        read << file.rdbuf();
        if (config_or_includes_bind_escape(read.str(), depth + 1)) {
          ::globfree(&found);
          return true;
        }
      }
    ::globfree(&found);
  }
  return false;
}

// Why Escape is not ours to bind now, or nothing when it is.
std::optional<std::string> escape_taken() {
  auto mode = ask(get_binding_state, "");
  if (!mode) return mode.error();
  if (!mode->is_object() || mode->value("name", std::string()) != "default")
    return std::string("sway is in a binding mode of its own");
  auto config = ask(get_config, "");
  if (!config) return config.error();
  if (!config->is_object() || !(*config)["config"].is_string()) return std::string("sway gave no configuration");
  if (config_or_includes_bind_escape((*config)["config"].get<std::string>(), 0))
    return std::string("the user's sway configuration binds Escape");
  return std::nullopt;
}

std::optional<std::filesystem::path> marker_path() {
  auto dir = private_runtime_dir();
  if (!dir) return std::nullopt;
  return *dir / "corvane-escape-binding";
}

bool plain(const std::string& text) {
  for (unsigned char c : text)
    if (!(std::isalnum(c) || std::strchr("/._+-@%:,=", c))) return false;
  return !text.empty();
}

}  // namespace

std::string ipc_message(std::uint32_t type, std::string_view payload) {
  std::string out(magic);
  const auto size = static_cast<std::uint32_t>(payload.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out.append(reinterpret_cast<const char*>(&type), sizeof type);
  out.append(payload);
  return out;
}

bool config_binds_escape(std::string_view config) {
  // What each open block is: a mode, a block of bindings, or anything else (bar, input, output).
  enum class block { mode, bindings, other };
  std::vector<block> open;
  const auto in_default = [&open] {
    for (auto b : open)
      if (b != block::bindings) return false;
    return true;
  };
  const auto escape_key = [](std::string key, bool by_code) {
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return by_code ? key == "9" : key == "escape";
  };
  std::istringstream lines{std::string(config)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
      if (w.starts_with("#")) break;
      words.push_back(w);
    }
    if (words.empty()) continue;
    if (words.front() == "}") {
      if (!open.empty()) open.pop_back();
      continue;
    }
    const bool opens = words.back() == "{";
    const bool binding_word = words.front() == "bindsym" || words.front() == "bindcode";
    const bool by_code = words.front() == "bindcode";
    std::size_t at = binding_word ? 1 : 0;
    if (binding_word || (!open.empty() && open.back() == block::bindings && !opens)) {
      while (at < words.size() && words[at].starts_with("--")) ++at;
      if (!opens && at < words.size() && in_default() && escape_key(words[at], by_code)) return true;
    }
    if (opens) open.push_back(words.front() == "mode" ? block::mode : binding_word ? block::bindings : block::other);
  }
  return false;
}

std::expected<std::string, std::string> answer_no_command(const std::filesystem::path& exe,
                                                          const std::filesystem::path& runtime_dir) {
  if (!plain(exe.string()) || !plain(runtime_dir.string()))
    return std::unexpected("the path " + exe.string() + " or " + runtime_dir.string() +
                           " holds characters a shell would read");
  return "XDG_RUNTIME_DIR=" + runtime_dir.string() + " " + exe.string() + " --answer-no";
}

namespace {
bool held = false;  // UI thread only
}  // namespace

std::expected<void, std::string> hold_escape(const std::string& command) {
  if (held) return {};
  if (auto why = escape_taken()) return std::unexpected(*why);
  // Written first: a crash between the two leaves a note and no binding, never the reverse.
  auto marker = marker_path();
  if (!marker) return std::unexpected(std::string("no private runtime folder"));
  { std::ofstream(*marker) << std::getenv("SWAYSOCK") << "\n"; }
  if (auto bound = run("bindsym Escape exec " + command); !bound) {
    std::error_code ec;
    std::filesystem::remove(*marker, ec);
    return bound;
  }
  held = true;
  return {};
}

void release_escape() {
  if (!held) return;
  held = false;
  (void)run("unbindsym Escape");
  if (auto marker = marker_path()) {
    std::error_code ec;
    std::filesystem::remove(*marker, ec);
  }
}

void release_escape_left_behind() {
  auto marker = marker_path();
  if (!marker || !std::filesystem::exists(*marker)) return;
  std::string socket;
  std::getline(std::ifstream(*marker), socket);
  const char* now = std::getenv("SWAYSOCK");
  // The binding lives in the sway that ran then; one started since never had it, and may hold a
  // binding of the user's own that must stay.
  if (now && socket == now && !escape_taken()) (void)run("unbindsym Escape");
  std::error_code ec;
  std::filesystem::remove(*marker, ec);
}

}  // namespace sway
}  // namespace corvane::platform
