/*
 * Turns start at login on and off through a desktop entry in the user's autostart folder, and
 * tells whether it is on. The file is the only state: each call works out its path again from the
 * environment, then enabling writes it, disabling deletes it, and the query reads it for the keys
 * that switch an entry off without deleting it. The command line passes through two layers of
 * escaping whose order matters, argument quoting first.
 */
#include "platform/autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/paths.hpp"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> entry_path(std::string_view entry) {
  // A slash would let the name point outside the autostart folder, so it is refused. The name
  // corvane gives autostart/corvane.desktop below the configuration folder.
  if (entry.empty() || entry.find('/') != std::string_view::npos)
    return std::unexpected(std::string("bad autostart entry name"));
  fs::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute())
    config = xdg;
  else if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute())
    config = fs::path(home) / ".config";
  else
    return std::unexpected(std::string("no configuration folder (HOME is not set)"));
  return config / "autostart" / (std::string(entry) + ".desktop");
}

// Exec= arguments: reserved characters force double quotes, inside which ", `, $ and \ are
// escaped; then the whole value is escaped once more as a desktop-entry string.
std::string quote_exec_arg(std::string_view arg) {
  static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  bool quote = arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
  if (quote) out.push_back('"');
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
    // A percent sign starts a field code in Exec, so a literal one is doubled: 50% becomes 50%%.
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  if (quote) out.push_back('"');
  return out;
}

// Runs after the quoting, so the backslashes added there are doubled too: the argument a$b is
// first quoted as "a\$b" and lands in the file as "a\\$b". Escaping line breaks also keeps a value
// from starting a line, and so a key, of its own.
std::string escape_string_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

std::string self_path() {
  auto self = own_executable();
  return self ? self->string() : std::string("corvane");
}

}  // namespace

std::string desktop_exec_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quote_exec_arg(program);
  for (const auto& arg : args) {
    line.push_back(' ');
    line += quote_exec_arg(arg);
  }
  return escape_string_value(line);
}

std::expected<bool, std::string> autostart_enabled(std::string_view entry) {
  auto path = entry_path(entry);
  if (!path) return std::unexpected(path.error());
  std::ifstream in(*path);
  // No entry means off, not an error.
  if (!in) return false;
  std::string line;
  bool in_entry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    // Other groups may hold keys of the same name; only those of the main group count.
    if (!in_entry) continue;
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

std::expected<void, std::string> enable_autostart(std::string_view entry, std::string_view display_name,
                                                  const std::vector<std::string>& args) {
  auto path = entry_path(entry);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  std::ostringstream text;
  text << "[Desktop Entry]\nType=Application\nName=" << escape_string_value(display_name)
       << "\nExec=" << desktop_exec_line(self_path(), args)
       << "\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
  // Written beside the target and renamed, so a crash never leaves half an entry.
  fs::path temp = *path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << text.str();
    // Flushing before the check brings out write errors such as a full disk. The end of the block
    // then closes the file before the rename.
    out.flush();
    if (!out) return std::unexpected(std::string(std::strerror(errno)));
  }
  fs::rename(temp, *path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return std::unexpected(ec.message());
  }
  return {};
}

std::expected<void, std::string> disable_autostart(std::string_view entry) {
  auto path = entry_path(entry);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  // Removing a file that is not there sets no error, so disabling twice succeeds.
  fs::remove(*path, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace corvane::platform
