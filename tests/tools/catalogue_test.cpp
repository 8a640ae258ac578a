#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "tools/catalogue.hpp"
#include "tools/mcp/session.hpp"
#include "support.hpp"

namespace corvane {
namespace {

using nlohmann::json;

std::string golden_tools_list() {
  return testing::read_file_text(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/tools/golden/tools_list.golden");
}

TEST(Catalogue, ToolsListAnswerMatchesTheGoldenLineByteForByte) {
  auto answer = mcp_answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", [](const ToolCall&) { return ToolOutcome{}; });
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer + "\n", golden_tools_list());
}

// What a shell command wrote, and whether it ended well.
struct command_run {
  std::string out;
  bool ok = false;
};
command_run shell_run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {"popen failed", false};
  command_run run;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  run.ok = pclose(pipe) == 0;
  return run;
}

// Feeds the real tool server binary its standard input (a printf format) and returns its output.
std::string tool_server_output(const std::string& printf_format) {
  auto run = shell_run("printf '" + printf_format + "' | " + testing::tool_server_word() + " --mcp corvane-tools-1-00000000");
  return run.ok ? run.out : run.out + "[exit status not 0]";
}

TEST(Catalogue, TheToolServerBinaryWritesTheGoldenLine) {
  EXPECT_EQ(tool_server_output(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"}\n)"), golden_tools_list());
}

// The tool server names every tool but runs none: the toolkit and XTest that the clipboard tools
// use in the app must not be loaded at each of its starts.
TEST(ToolServerBinary, LinksNoToolkit) {
  auto [out, ok] = shell_run("readelf -d " + testing::tool_server_word());
  ASSERT_TRUE(ok) << out;
  ASSERT_NE(out.find("(NEEDED)"), std::string::npos);
  for (const char* library : {"libgtk-3", "libgdk-3", "libXtst", "libwebkit2gtk"})
    EXPECT_EQ(out.find(library), std::string::npos) << library;
}

// Agents start the tool server for every session: it must load the language runtimes and nothing
// of the app, which a tool row naming its body (and so every library the bodies call) brings
// back. The sanitizer build adds its own runtimes.
TEST(ToolServerBinary, NeedsNothingButTheLanguageRuntimes) {
  auto [out, ok] = shell_run("readelf -d " + testing::tool_server_word());
  ASSERT_TRUE(ok) << out;
  const std::string_view allowed[] = {"libc.so", "ld-linux", "libstdc++.so", "libm.so", "libgcc_s.so",
                                      "libasan.so", "libubsan.so"};
  std::size_t needed = 0;
  for (std::size_t at = out.find("Shared library: ["); at != std::string::npos;
       at = out.find("Shared library: [", at + 1)) {
    const std::size_t start = at + 17;
    const std::string library = out.substr(start, out.find(']', start) - start);
    ++needed;
    EXPECT_TRUE(std::ranges::any_of(allowed, [&](std::string_view a) { return library.starts_with(a); })) << library;
  }
  EXPECT_GT(needed, 0u);
}

// The release executable carries a C++ runtime of its own; the app module it loads binds to
// libstdc++.so. That holds only while the executable exports nothing the module could bind to
// instead (the sanitizer's runtime keeps one flag of its own there).
TEST(ToolServerBinary, ExportsNoSymbol) {
  auto [out, ok] = shell_run("readelf --dyn-syms -W " + testing::tool_server_word());
  ASSERT_TRUE(ok) << out;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // "Num: Value Size Type Bind Vis Ndx Name": a defined symbol has a section number as Ndx.
    std::istringstream fields(line);
    std::string num, value, size, type, bind, vis, ndx, name;
    if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx) || !num.ends_with(':')) continue;
    fields >> name;
    // The linker's own markers of the data's end bind nothing of C++.
    const bool marker = name == "_end" || name == "_edata" || name == "__bss_start";
    if (ndx == "UND" || ndx == "Ndx" || type == "SECTION" || marker || name.starts_with("__asan") || name.starts_with("__ubsan"))
      continue;
    ADD_FAILURE() << "exported: " << line;
  }
}

TEST(ToolServerBinary, AnswersALastLineWithoutLineFeedAndStopsAtBadUtf8) {
  EXPECT_EQ(tool_server_output(R"({"id":7,"method":"ping"})"), "{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(tool_server_output(R"(\377\n{"id":8,"method":"ping"}\n)"), "");
  EXPECT_EQ(tool_server_output(R"(  \nwords\n{"method":"ping"}\n{"id":9,"method":"ping"}\r\n)"),
            "{\"id\":9,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST(Catalogue, HoldsTwentyFiveToolsInOrderAndNoControlTool) {
  json tools = tool_catalogue();
  ASSERT_EQ(tools.size(), 25u);
  EXPECT_EQ(tools.front()["name"], "capture_screen");
  EXPECT_EQ(tools.back()["name"], "cant_do");
  for (const auto& tool : tools) EXPECT_FALSE(is_control_tool(tool["name"].get<std::string>())) << tool["name"];
  EXPECT_EQ(tool_catalogue(), tools);
}

TEST(Catalogue, ToolsWithoutArgumentsHaveEmptyObjectAndArray) {
  for (const auto& tool : tool_catalogue()) {
    if (tool["name"] != "capture_screen" && tool["name"] != "todo_list") continue;
    EXPECT_EQ(tool["input_schema"]["properties"].dump(), "{}");
    EXPECT_EQ(tool["input_schema"]["required"].dump(), "[]");
  }
}

TEST(Catalogue, NamesNoWindowsFacilityOnLinux) {
  std::string all = tool_catalogue().dump();
  EXPECT_EQ(all.find("Windows"), std::string::npos);
  EXPECT_EQ(all.find("C:\\\\"), std::string::npos);
  EXPECT_EQ(all.find("명령 프롬프트"), std::string::npos);
}

}  // namespace
}  // namespace corvane
