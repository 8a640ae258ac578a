// The command tool's reader: any line is read into the programs it would start and the files it
// would empty or replace, without running anything, within bounds; whatever a line holds, a deleting
// command before it still asks, and the same bytes as quoted data never do.
#include <algorithm>

#include "commands/program_runs.hpp"
#include "support.hpp"
#include "tools/approvals.hpp"

using namespace corvane;
using fuzz::require;

namespace {

bool nothing_exists(std::string_view) { return false; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = fuzz::as_text(data, size);
  auto reading = program_runs::read_program_runs(line);
  const bool asks = is_dangerous_command(line);
  for (const auto& run : reading.runs) {
    require(run.program.find('/') == std::string::npos, "a program is named by its base name");
    if (!run.known) require(asks, "a program known only when run asks");
  }
  if (reading.too_deep) require(asks, "a line nested too deep asks");
  overwrites_existing_file(line, nothing_exists);

  // A finished deleting command is run whatever follows it on the next line.
  std::string after_rm = "rm x\n";
  after_rm.append(line);
  require(is_dangerous_command(after_rm), "rm before any line asks");

  // Inside single quotes every byte is data: no program, no redirection. (An argument that is the
  // word "uninstall" asks whatever runs it: package managers put it anywhere.)
  std::string quoted = "echo '";
  std::copy_if(line.begin(), line.end(), std::back_inserter(quoted), [](char c) { return c != '\''; });
  quoted += "'";
  if (quoted != "echo 'uninstall'") require(!is_dangerous_command(quoted), "quoted data never asks");
  require(!overwrites_existing_file(quoted, +[](std::string_view) { return true; }), "quoted data empties no file");
  return 0;
}
