#include "platform/opener.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <memory>

#include "base/lang.hpp"
#include "base/utf8.hpp"

namespace corvane::platform {
namespace {

template <class T>
struct g_unref {
  void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using g_ptr = std::unique_ptr<T, g_unref<T>>;

std::string take_error(GError* error, std::string_view fallback) {
  std::string text = error && error->message ? error->message : std::string(fallback);
  if (error) g_error_free(error);
  return text;
}

std::string lower_scheme(std::string_view address) {
  auto colon = address.find(':');
  if (colon == std::string_view::npos) return {};
  return utf8::to_lower(address.substr(0, colon));
}

}  // namespace

std::expected<void, std::string> open_path(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (native.empty() || native.find('\0') != std::string::npos)
    return std::unexpected(std::string(ko_en("열 수 없는 경로예요", "That path can't be opened")));
  g_ptr<GFile> file(g_file_new_for_path(native.c_str()));
  GError* error = nullptr;
  // Asking for the handler first turns a missing file into a clear error instead of a
  // program that starts and complains on its own.
  g_ptr<GAppInfo> app(g_file_query_default_handler(file.get(), nullptr, &error));
  if (!app) {
    std::string reason = take_error(error, "no default program");
    if (!g_file_query_exists(file.get(), nullptr))
      return std::unexpected(std::string(ko_en("그런 파일이나 폴더가 없어요: ", "No such file or folder: ")) +
                             native);
    return std::unexpected(std::string(ko_en("열 프로그램이 없어요: ", "No program opens it: ")) + reason);
  }
  GList files{file.get(), nullptr, nullptr};
  if (!g_app_info_launch(app.get(), &files, nullptr, &error))
    return std::unexpected(std::string(ko_en("열지 못했어요: ", "Couldn't open it: ")) +
                           take_error(error, "launch failed"));
  return {};
}

bool is_openable_address(std::string_view address) {
  static constexpr std::array<std::string_view, 4> schemes{"http", "https", "mailto", "tel"};
  if (std::ranges::any_of(address, [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
  auto scheme = lower_scheme(address);
  return std::ranges::find(schemes, scheme) != schemes.end() && address.size() > scheme.size() + 1;
}

std::expected<void, std::string> open_address(std::string_view address) {
  if (!is_openable_address(address))
    return std::unexpected(std::string(ko_en("열 수 없는 주소예요", "That address can't be opened")));
  std::string text(address);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error))
    return std::unexpected(std::string(ko_en("열지 못했어요: ", "Couldn't open it: ")) +
                           take_error(error, "no default program"));
  return {};
}

}  // namespace corvane::platform
