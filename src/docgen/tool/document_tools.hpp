#pragma once
// The executor's side of the four document tools: the target path (a dated default name on the
// Desktop when none is given), the writer's request from the JSON arguments, the writer run on
// the blocking pool, the answer, and opening the new file with its default program.
#include <asio/awaitable.hpp>
#include <ctime>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "docgen/writers.hpp"
#include "docgen/xlsx_writer.hpp"
#include "tools/contract/document_makers.hpp"
#include "tools/contract/tool_call.hpp"
#include "tools/contract/turn.hpp"

namespace corvane::docgen {

// The trimmed "path" argument with the tool's extension enforced ("report" → "report.docx",
// "report.txt" → "report.docx", "Report.DOCX" kept), a relative one taken in the first user
// folder (Documents; the temporary folder when there is none) and "~/" in the home folder;
// when it is empty, "{default name}
// {%m%d-%H%M at `now`, local time}.{ext}" in the Desktop among the user folders, else the first
// user folder, else the temporary folder, with " (2)", " (3)" … before the extension while
// that name is taken.
std::string resolve_document_path(std::string_view path_argument, std::string_view extension,
                                  std::string_view default_name,
                                  const std::vector<std::filesystem::path>& user_folders, std::time_t now);

// The file a call of one of the four tools writes: resolve_document_path of its "path" with the
// turn's folders and language, then document_destination (through a link only to a file of the
// same kind); or the text why it cannot be written, a name holding a control character among
// them. The executor resolves it before asking
// whether to replace the file, the bodies again before writing.
std::expected<std::string, std::string> document_target(const TurnContext& turn, const ToolCall& call);

// "rows" as rows of cell texts: a text is a row of one cell; in an array, null is the empty
// text, a text itself, anything else its compact JSON; any other element a row of its JSON.
SheetRows sheet_rows(const nlohmann::json& input);

// "slides" as slides: an object gives its "title" text, the text elements of "bullets" and a
// "subtitle" text that is not blank (kept untrimmed); anything else an empty slide.
std::vector<Slide> request_slides(const nlohmann::json& input);

// The registry's bodies. Each runs the writer on the turn's blocking pool.
asio::awaitable<ToolOutcome> make_docx_tool(TurnContext& turn, const ToolCall& call);
asio::awaitable<ToolOutcome> make_hwpx_tool(TurnContext& turn, const ToolCall& call);
asio::awaitable<ToolOutcome> make_pptx_tool(TurnContext& turn, const ToolCall& call);
asio::awaitable<ToolOutcome> make_xlsx_tool(TurnContext& turn, const ToolCall& call);

// The four bodies as start-up hands them to turns.
const document_makers& document_tools();

}  // namespace corvane::docgen
