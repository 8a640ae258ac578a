// The opener against real GIO with handler tables of our own: each "program" is a script that
// writes the arguments it was started with.
#include "platform/opener.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// The process id keeps runs side by side out of each other's folders, and the static fixes the
// path at the first call.
fs::path root() {
  static fs::path dir = fs::temp_directory_path() / ("corvane-open-" + std::to_string(::getpid()));
  return dir;
}

// Written before GIO first reads the XDG folders.
class handler_tables : public ::testing::Environment {
 public:
  // XDG_DATA_DIRS and XDG_CONFIG_DIRS name a folder that is not created here, so the machine's own
  // handlers and defaults stay out of the lookup.
  void SetUp() override {
    fs::create_directories(root() / "data" / "applications");
    fs::create_directories(root() / "config");
    ::setenv("XDG_DATA_HOME", (root() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root() / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root() / "none").c_str(), 1);
    auto script = root() / "record.sh";
    // The script writes to opened.tmp and then renames it within the same folder, so a test
    // polling for "opened" never reads a half-written argument. printf '%s' adds no newline, which
    // lets the tests compare for equality.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (root() / "opened.tmp").string() << "\"\nmv \""
                          << (root() / "opened.tmp").string() << "\" \"" << (root() / "opened").string() << "\"\n";
    ::chmod(script.c_str(), 0755);
    // %f hands the program a local path and %u an address, so the file tests expect a plain path
    // and the address tests the address itself.
    for (auto [name, field, types] : {std::tuple{"files", "%f", "text/plain;inode/directory;"},
                                      std::tuple{"links", "%u", "x-scheme-handler/mailto;x-scheme-handler/https;"}})
      std::ofstream(root() / "data" / "applications" / (std::string("rec-") + name + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=rec\nExec=" << script.string() << " " << field
          << "\nMimeType=" << types << "\n";
    std::ofstream(root() / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/plain=rec-files.desktop\ninode/directory=rec-files.desktop\n"
           "x-scheme-handler/mailto=rec-links.desktop\nx-scheme-handler/https=rec-links.desktop\n";
  }
  void TearDown() override { fs::remove_all(root()); }
};
// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object and deletes it.
const auto* const tables = ::testing::AddGlobalTestEnvironment(new handler_tables);

// Waits for the started program to write what it got.
std::string opened() {
  // If nothing arrives within 10 seconds the text comes back empty, so the caller's comparison
  // fails instead of hanging.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(root() / "opened") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(root() / "opened");
  std::stringstream text;
  text << in.rdbuf();
  // Removed so that the next call waits for its own program; a test that opens two addresses would
  // otherwise read the first one again.
  fs::remove(root() / "opened");
  return text.str();
}

TEST(opener, opens_a_file_by_its_path_even_with_address_characters_in_the_name) {
  // In an address "#" starts a fragment, "?" a query and "%" an escape, so this name survives only
  // if it is never read as a raw address.
  auto file = root() / "100% done #1 ?.txt";
  std::ofstream(file) << "hello\n";
  auto result = open_path(file);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(opened(), file.string());
}

TEST(opener, opens_a_folder) {
  auto result = open_path(root());
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(opened(), root().string());
}

TEST(opener, missing_path_is_an_error_and_starts_nothing) {
  auto result = open_path(root() / "not-there.txt");
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("not-there.txt"), std::string::npos) << result.error();
}

TEST(opener, opens_allowed_addresses_with_their_handler) {
  ASSERT_TRUE(open_address("mailto:someone@example.com").has_value());
  EXPECT_EQ(opened(), "mailto:someone@example.com");
  // The scheme is accepted in capitals, and the handler must still receive the address exactly as
  // written.
  ASSERT_TRUE(open_address("HTTPS://example.com/a?b=c").has_value());
  EXPECT_EQ(opened(), "HTTPS://example.com/a?b=c");
}

TEST(opener, refuses_other_schemes) {
  // "https:" and the address with a line break carry an allowed scheme and must be refused all the
  // same.
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "https:",
                              "https://a\nb", "", "ftp://x"}) {
    EXPECT_FALSE(is_openable_address(address)) << address;
    EXPECT_FALSE(open_address(address).has_value()) << address;
  }
  // Only the check is asked here, as the handler tables have no entry for tel or http.
  EXPECT_TRUE(is_openable_address("tel:+821012345678"));
  EXPECT_TRUE(is_openable_address("http://localhost:8080/"));
}

}  // namespace
}  // namespace corvane::platform
