// Writes the tool server's answer to tools/list as a C++ header, run when the program is built:
// the list depends on nothing but the program's own tool rows, and building it from them (every
// schema as JSON values, then written out) cost the server's start as much as loading itself.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/mcp/session.hpp"

int main() {
  const std::string list = corvane::mcp_tool_list();
  constexpr std::string_view end_mark = ")tool_list\"";
  if (list.find(end_mark.substr(0, end_mark.size() - 1)) != std::string::npos) {
    std::fputs("tool_list_gen: the list holds the raw string's end mark\n", stderr);
    return 1;
  }
  std::printf(
      "// Written by tool_list_gen when the program was built.\n"
      "#pragma once\n"
      "#include <string_view>\n\n"
      "namespace corvane {\n"
      "inline constexpr std::string_view prebuilt_tool_list = R\"tool_list(%s)tool_list\";\n"
      "}  // namespace corvane\n",
      list.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
