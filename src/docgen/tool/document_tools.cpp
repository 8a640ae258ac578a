/*
 * Turns a document tool call into a file on disk and an answer. The call's name picks a row of
 * constants, whose extension and default name settle the target path; the arguments are then
 * copied into a job, the writer runs through run_blocking, and the answer is worded and the file
 * opened. Three kinds share one coroutine, while the spreadsheet has its own because its writer
 * takes rows and returns the whole message.
 */
#include "docgen/tool/document_tools.hpp"

#include <cstdlib>
#include <fmt/format.h>

#include "base/lang.hpp"
#include "base/utf8.hpp"
#include "docgen/document.hpp"
#include "docgen/output_file.hpp"
#include "tools/bodies/fs_util.hpp"
#include "tools/bodies/open.hpp"
#include "tools/bodies/path_text.hpp"
#include "tools/contract/args.hpp"
#include "tools/contract/blocking.hpp"

namespace corvane::docgen {
namespace {

using json = nlohmann::json;

// The tool name is the lookup key and is also copied into the request, so it must equal the name
// the call carries. The extension has no dot, because the path code adds it.
struct document_kind {
  std::string_view tool;
  std::string_view extension;
  std::string_view name_ko, name_en;  // the default file name
  std::string_view program;           // named in the answer once the file is open
};

constexpr document_kind docx{"make_docx", "docx", "새 문서", "New document", "워드"};
constexpr document_kind hwpx{"make_hwpx", "hwpx", "새 문서", "New document", "한글"};
constexpr document_kind pptx{"make_pptx", "pptx", "새 발표", "New presentation", "파워포인트"};
constexpr document_kind xlsx{"make_xlsx", "xlsx", "새 표", "New sheet", "엑셀"};

// Folds only A to Z, so the result does not depend on the locale and the bytes of other UTF-8
// characters must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The Desktop as the desktop names it; Korean XDG folders are called "바탕화면".
bool is_desktop(const std::filesystem::path& folder) {
  const auto name = folder.filename().string();
  return name == "Desktop" || name == "바탕 화면" || name == "바탕화면";
}

// The pointer refers to a constant with static storage, so it stays valid; null means the name is
// none of the four.
const document_kind* kind_of(std::string_view tool) {
  for (const auto* kind : {&docx, &hwpx, &pptx, &xlsx})
    if (kind->tool == tool) return kind;
  return nullptr;
}

// Where a name without a folder lands: the user's Documents (the first user folder), never
// the app's working folder, which the user neither chose nor knows. "~" is the home folder.
std::string anchored(std::string_view path, const std::vector<std::filesystem::path>& user_folders) {
  if (path.starts_with('/')) return std::string(path);
  // Dropping only the "~" keeps the slash: with HOME "/home/u", "~/a.docx" becomes
  // "/home/u/a.docx". Without an absolute HOME the text falls through and is treated as a relative
  // name.
  if (path == "~" || path.starts_with("~/"))
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
      return std::string(home) + std::string(path.substr(1));
  const auto base = user_folders.empty() ? std::filesystem::temp_directory_path() : user_folders.front();
  return (base / path).string();
}

// Opens the written file unless "open" is JSON false; the file stays written either way. The
// model learns when a file was replaced, so it can tell the user where the old one went.
ToolOutcome finish(TurnContext& turn, const ToolCall& call, const std::string& path, std::string message,
                   bool replaced, std::string_view opened_suffix) {
  if (replaced) message += " 예전 파일은 휴지통으로 옮겼어요.";
  const auto* open = arg_member(call.input, "open");
  // A missing "open", or one that is not a boolean, such as the text "false", still opens the
  // file.
  if (open != nullptr && open->is_boolean() && !open->get<bool>()) return text_outcome(true, std::move(message));
  auto opened = open_target(turn.app != nullptr, path, false);
  if (!opened) return text_outcome(false, opened.error());
  return text_outcome(true, fmt::format("{} {}", message, opened_suffix));
}

// A coroutine holding references: turn and call are used again after the wait, so the caller must
// keep both alive until it finishes.
asio::awaitable<ToolOutcome> document_tool(TurnContext& turn, const ToolCall& call, const document_kind& kind) {
  const auto target = document_target(turn, call);
  if (!target) co_return text_outcome(false, target.error());
  const auto& path = *target;
  DocRequest request{std::string(kind.tool), request_slides(call.input), get_str_arg(call.input, "title"),
                     get_str_arg(call.input, "text"), path};
  // Must be asked before the writer runs; afterwards the path exists in both cases.
  const bool replacing = path_exists(path);
  // The job owns its request, so it does not depend on the call's arguments while it runs.
  auto work = [request = std::move(request)] { return make_document(request); };
  auto ran = co_await run_blocking(turn, std::move(work));
  // Two layers can fail: the outer result is that of run_blocking, the inner one the writer's own.
  if (!ran) co_return text_outcome(false, ran.error());
  if (!*ran) co_return text_outcome(false, ran->error());
  const auto message = fmt::format("{}에 만들었어요 ({}).", path, **ran);
  co_return finish(turn, call, path, message, replacing, fmt::format("{}로 열었어요.", kind.program));
}

}  // namespace

// A name the user gave is returned even when a file has it; only the invented default name steps
// aside for existing files.
std::string resolve_document_path(std::string_view path_argument, std::string_view extension,
                                  std::string_view default_name,
                                  const std::vector<std::filesystem::path>& user_folders, std::time_t now) {
  const auto given = utf8::trim(path_argument);
  if (!given.empty()) {
    const auto slash = given.rfind('/');
    // The dot is searched only after the last slash, so "v1.2/report" has no extension and becomes
    // "v1.2/report.docx".
    const auto name = given.substr(slash == std::string_view::npos ? 0 : slash + 1);
    const auto dot = name.rfind('.');
    // A leading dot belongs to the name: ".notes" becomes ".notes.docx".
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    if (has_extension && ascii_iequal(name.substr(dot + 1), extension)) return anchored(given, user_folders);
    // Cuts the dot and what follows. For "a/report.txt", 12 bytes, the name has 10 with its dot at
    // 6, so 12 - 4 = 8 bytes remain: "a/report".
    const auto stem = has_extension ? given.substr(0, given.size() - (name.size() - dot)) : given;
    return anchored(fmt::format("{}.{}", stem, extension), user_folders);
  }
  std::filesystem::path folder;
  for (const auto& f : user_folders)
    if (is_desktop(f)) {
      folder = f;
      break;
    }
  if (folder.empty()) folder = user_folders.empty() ? std::filesystem::temp_directory_path() : user_folders.front();
  std::tm local{};
  // Fills a local struct, where plain localtime would use storage shared between threads.
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%m%d-%H%M", &local);
  // A second document in the same minute must not replace the first, which nobody asked about.
  auto name = (folder / fmt::format("{} {}.{}", default_name, stamp, extension)).string();
  // Counts from 2 because the plain name is the first.
  for (int n = 2; path_exists(name); ++n)
    name = (folder / fmt::format("{} {} ({}).{}", default_name, stamp, n, extension)).string();
  return name;
}

// The kind comes first, since the extension depends on it. The character check sees the path
// trimmed just as resolve_document_path trims it, so both judge the same text.
std::expected<std::string, std::string> document_target(const TurnContext& turn, const ToolCall& call) {
  const auto* kind = kind_of(call.name);
  if (kind == nullptr) return std::unexpected(fmt::format("{}은 문서 도구가 아니에요.", call.name));
  // The writers trim blanks around the name, a trailing line feed among them.
  if (auto refused = control_character_refusal(utf8::trim(get_str_arg(call.input, "path"))))
    return std::unexpected(std::move(*refused));
  const auto path = resolve_document_path(get_str_arg(call.input, "path"), kind->extension,
                                          ko_en(kind->name_ko, kind->name_en), turn.user_folders, std::time(nullptr));
  return document_destination(path);
}

SheetRows sheet_rows(const json& input) {
  SheetRows rows;
  const auto* list = arg_member(input, "rows");
  if (list == nullptr || !list->is_array()) return rows;
  // Invalid UTF-8 inside a dumped value is replaced instead of making dump throw.
  const auto cell_text = [](const json& v) {
    if (v.is_null()) return std::string();
    if (v.is_string()) return v.get<std::string>();
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  for (const auto& element : *list) {
    // An empty array still adds a row, so later rows keep their positions. For example, ["a", [1,
    // null]] gives the rows "a" and "1", "".
    if (element.is_array()) {
      auto& row = rows.emplace_back();
      for (const auto& cell : element) row.push_back(cell_text(cell));
    } else {
      // A lone text is a row of one cell; so is any other value, as its JSON.
      rows.push_back({element.is_string() ? element.get<std::string>() : cell_text(element)});
    }
  }
  return rows;
}

std::vector<Slide> request_slides(const json& input) {
  std::vector<Slide> slides;
  const auto* list = arg_member(input, "slides");
  if (list == nullptr || !list->is_array()) return slides;
  for (const auto& element : *list) {
    // Added before the element is checked, so a malformed one still takes its place and the slide
    // count equals the array's length.
    auto& slide = slides.emplace_back();
    if (!element.is_object()) continue;
    slide.title = get_str_arg(element, "title");
    if (const auto* bullets = arg_member(element, "bullets"); bullets != nullptr && bullets->is_array())
      for (const auto& b : *bullets)
        if (b.is_string()) slide.bullets.push_back(b.get<std::string>());
    // Presence alone matters later: slide_part picks the title layout whenever a subtitle is set
    // and then does not write the bullets.
    if (auto subtitle = opt_str_arg(element, "subtitle"); subtitle && !utf8::is_blank(*subtitle))
      slide.subtitle = std::move(*subtitle);
  }
  return slides;
}

asio::awaitable<ToolOutcome> make_docx_tool(TurnContext& turn, const ToolCall& call) {
  return document_tool(turn, call, docx);
}
asio::awaitable<ToolOutcome> make_hwpx_tool(TurnContext& turn, const ToolCall& call) {
  return document_tool(turn, call, hwpx);
}
asio::awaitable<ToolOutcome> make_pptx_tool(TurnContext& turn, const ToolCall& call) {
  return document_tool(turn, call, pptx);
}

asio::awaitable<ToolOutcome> make_xlsx_tool(TurnContext& turn, const ToolCall& call) {
  const auto target = document_target(turn, call);
  if (!target) co_return text_outcome(false, target.error());
  const auto& path = *target;
  const bool replacing = path_exists(path);
  // The rows are built here, while the capture is made, so the job never reads the JSON; the path
  // is copied because finish still needs it.
  auto work = [path, rows = sheet_rows(call.input)] { return make_xlsx(path, rows); };
  auto ran = co_await run_blocking(turn, std::move(work));
  if (!ran) co_return text_outcome(false, ran.error());
  if (!*ran) co_return text_outcome(false, ran->error());
  co_return finish(turn, call, path, std::move(**ran), replacing, "엑셀로 열었어요.");
}

// The list is filled by position, so its order must follow the members of document_makers. The one
// static object keeps the returned reference valid.
const document_makers& document_tools() {
  static constexpr document_makers bodies{make_docx_tool, make_hwpx_tool, make_pptx_tool, make_xlsx_tool,
                                          document_target};
  return bodies;
}

}  // namespace corvane::docgen
