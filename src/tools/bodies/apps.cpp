#include "tools/bodies/apps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/utf8.hpp"
#include "platform/model_texts.hpp"

namespace corvane {

namespace {

using platform::system_program;

struct builtin_row {
  std::initializer_list<std::string_view> aliases;
  system_program program;
};

// Windows' own programs by the names users call them.
const std::array<builtin_row, 8> kBuiltins{{
    {{"계산기", "calculator", "calc"}, system_program::calculator},
    {{"메모장", "notepad"}, system_program::text_editor},
    {{"그림판", "paint", "mspaint"}, system_program::paint},
    {{"탐색기", "파일 탐색기", "explorer"}, system_program::file_manager},
    {{"작업 관리자", "taskmgr"}, system_program::task_manager},
    {{"설정", "윈도우 설정", "settings"}, system_program::settings},
    {{"캡처 도구", "캡처", "snipping tool"}, system_program::screen_clip},
    {{"명령 프롬프트", "cmd"}, system_program::command_prompt},
}};

struct name_alias {
  std::string_view alias;
  std::string_view replaced_by;
};

// What users call some apps, in Korean or for short, and the name their menu entry carries.
constexpr std::array<name_alias, 16> kAliases{{
    {"크롬", "chrome"},
    {"구글 크롬", "chrome"},
    {"엣지", "edge"},
    {"한글", "hwp"},
    {"한컴", "hwp"},
    {"엑셀", "excel"},
    {"워드", "word"},
    {"파워포인트", "powerpoint"},
    {"피피티", "powerpoint"},
    {"카톡", "kakaotalk"},
    {"카카오톡", "kakaotalk"},
    {"디스코드", "discord"},
    {"노션", "notion"},
    {"브이에스코드", "visual studio code"},
    {"vscode", "visual studio code"},
    {"스팀", "steam"},
}};

// Menu entries that are never what a user means by an app's name.
constexpr std::array<std::string_view, 4> kSkipWords{"uninstall", "제거", "help", "도움말"};

}  // namespace

std::string normalize_app_name(std::string_view name) { return utf8::remove_spaces(utf8::to_lower(name)); }

void AppIndex::build() {
  apps_ = scan_();
  for (std::size_t i = 0; i < apps_.size(); ++i) {
    for (const auto& name : apps_[i].names) {
      std::string lower = utf8::to_lower(name);
      if (std::ranges::any_of(kSkipWords, [&](std::string_view w) { return lower.find(w) != std::string::npos; }))
        continue;
      std::string key = normalize_app_name(lower);
      entries_.push_back({name, std::move(lower), std::move(key), i});
    }
  }
  built_ = true;
}

std::optional<app_match> AppIndex::find_app(std::string_view name) {
  std::lock_guard guard(lock_);
  if (!built_) build();

  const std::string key = normalize_app_name(name);
  for (const auto& row : kBuiltins) {
    if (!std::ranges::any_of(row.aliases, [&](std::string_view a) { return normalize_app_name(a) == key; })) continue;
    // A program this desktop has no counterpart for is looked up like any other name.
    if (auto at = platform::system_program_app(row.program, apps_)) return app_match{std::string(name), apps_[*at].target};
    break;
  }

  std::string query = utf8::to_lower(utf8::trim(name));
  const std::string query_key = normalize_app_name(query);
  for (const auto& alias : kAliases) {
    if (normalize_app_name(alias.alias) == query_key) {
      query = alias.replaced_by;
      break;
    }
  }
  if (query.empty()) return std::nullopt;
  const std::string spaced_key = normalize_app_name(query);

  using pass = bool (*)(const entry&, const std::string&, const std::string&);
  const std::array<pass, 4> passes{
      [](const entry& e, const std::string& q, const std::string&) { return e.lower == q; },
      [](const entry& e, const std::string& q, const std::string&) { return e.lower.starts_with(q); },
      [](const entry& e, const std::string& q, const std::string&) { return e.lower.find(q) != std::string::npos; },
      [](const entry& e, const std::string&, const std::string& k) {
        return !k.empty() && e.key.find(k) != std::string::npos;
      },
  };
  for (pass matches : passes) {
    const entry* best = nullptr;
    for (const auto& e : entries_)
      if (matches(e, query, spaced_key) && (best == nullptr || e.lower.size() < best->lower.size())) best = &e;
    if (best != nullptr) return app_match{best->name, apps_[best->app].target};
  }
  return std::nullopt;
}

AppIndex& desktop_app_index() {
  static AppIndex index([] { return platform::installed_apps(platform::application_folders()); });
  return index;
}

launch_call desktop_launch() {
  return [](const std::string& target) { return platform::launch_target(target); };
}

std::expected<std::string, std::string> open_app(std::string_view name, AppIndex& index, const launch_call& launch) {
  auto found = index.find_app(name);
  if (!found) return std::unexpected(fmt::format("'{}' 앱을 못 찾았어요. {}", name, model_texts::app_name_hint()));
  if (auto started = launch(found->target); !started)
    return std::unexpected(fmt::format("열지 못했어요: {}", started.error()));
  return fmt::format("열었어요: {}", found->display_name);
}

}  // namespace corvane
