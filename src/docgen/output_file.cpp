/*
 * Works out which file a document should replace, then replaces it through a temporary one.
 * staged_file::beside creates that file in the target's folder, write or an outside writer opening
 * path() fills it, and commit syncs it, trashes the old document and renames the new one into
 * place. done_ stays false until that rename succeeds, which tells the destructor to unlink the
 * temporary file. beside makes no folders, so missing ones have to be created first with
 * make_parent_folders.
 */
#include "docgen/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <random>
#include <vector>

#include "base/errno_text.hpp"
#include "base/file_store.hpp"
#include "base/utf8.hpp"
#include "tools/bodies/fs_util.hpp"
#include "tools/bodies/files.hpp"
#include "tools/bodies/path_text.hpp"
#include "tools/bodies/trash.hpp"

namespace corvane::docgen {
namespace {

// A bare "x" gives "." and "x"; "/x" gives "/" and "x", so the folder part is not empty.
std::pair<std::string, std::string> split_folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Cut on a character boundary so that the name fits the folder's limit even when the target's
// name uses all of it.
std::string temp_name(const std::string& folder, std::string_view base, unsigned random) {
  const long asked = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t limit = asked > 0 ? static_cast<std::size_t>(asked) : NAME_MAX;
  const std::string suffix = fmt::format(".{:08x}.tmp", random);
  // The suffix has 13 bytes and the leading dot 1, so a limit of 255 leaves 241 for the name.
  const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
  return "." + std::string(utf8::prefix_bytes(base, room)) + suffix;
}

}  // namespace

// Builds the path name by name, remembering in `missing` where trailing absent names start. With
// no "sub" there, "sub/../x.docx" grows to "sub", is cut back to empty at "..", and ends as
// "x.docx". A ".." after an existing name is appended as written.
std::string without_missing_detours(std::string_view path) {
  std::string out = path.starts_with('/') ? "/" : "";
  std::vector<std::size_t> missing;  // where each trailing name that does not exist starts in `out`
  for (std::size_t at = 0; at <= path.size();) {
    const auto end = std::min(path.find('/', at), path.size());
    const auto name = path.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == ".." && !missing.empty()) {
      out.resize(missing.back());
      missing.pop_back();
      continue;
    }
    const auto start = out.size();
    if (!out.empty() && out.back() != '/') out += '/';
    out.append(name);
    // Below a missing name nothing can exist, so while one is pending the file system is not
    // asked.
    if (!missing.empty() || !path_exists(out)) missing.push_back(start);
  }
  return out.empty() ? std::string(".") : out;
}

std::expected<std::string, std::string> document_destination(const std::string& given) {
  // The system calls would read the path only up to the NUL; the write refuses it whole.
  if (given.find('\0') != std::string::npos) return given;
  const auto path = without_missing_detours(given);
  auto destination = follow_links(path);
  if (!destination) return std::unexpected(fmt::format("링크를 따라가지 못했어요: {}", errno_text(destination.error())));
  // The path is its own destination, so the checks below on extension and folder do not apply.
  if (*destination == path) return path;
  const auto wanted = lower_extension(path);
  if (lower_extension(*destination) != wanted)
    return std::unexpected(fmt::format("링크가 .{} 파일이 아닌 곳을 가리켜서 쓰지 않았어요: {}", wanted.value_or(""),
                                       *destination));
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::path(*destination).parent_path(), ec))
    return std::unexpected(fmt::format("링크가 가리키는 폴더가 없어서 쓰지 않았어요: {}", *destination));
  return std::move(*destination);
}

bool is_held_elsewhere(int error) { return error == ETXTBSY; }

std::optional<std::string> folder_refused_text(const std::string& file, int error) {
  if (error != EACCES && error != EPERM && error != EROFS) return std::nullopt;
  auto folder = std::filesystem::path(file).parent_path();
  std::error_code ec;
  if (folder.empty()) folder = std::filesystem::current_path(ec);
  return fmt::format("{} 폴더에 쓸 수 없어서 못 썼어요: {}", folder.string(), errno_text(error));
}

std::expected<void, int> make_parent_folders(const std::string& path) {
  const auto parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return std::unexpected(ec.value());
  return {};
}

std::expected<staged_file, int> staged_file::beside(const std::string& target) {
  if (target.find('\0') != std::string::npos) return std::unexpected(EINVAL);
  const auto [folder, base] = split_folder(target);
  struct stat old {};
  const bool had_old = ::stat(target.c_str(), &old) == 0;
  if (had_old && S_ISDIR(old.st_mode)) return std::unexpected(EISDIR);
  std::random_device seed;
  // O_EXCL fails on a name already taken, a dangling link included, so no existing file is opened.
  // Just that clash draws a new random name; other errors end the search.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string path = (folder == "/" ? "" : folder) + "/" + temp_name(folder, base, seed());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(errno);
    }
    // The document keeps the permissions of the one it replaces.
    if (had_old) (void)fchmod(fd, old.st_mode & 07777);
    ::close(fd);
    return staged_file(std::move(path), target);
  }
  return std::unexpected(EEXIST);
}

staged_file::staged_file(staged_file&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)), done_(other.done_) {
  // The file now belongs to the new object; without this the old one's destructor could unlink it.
  other.done_ = true;
}

staged_file::~staged_file() {
  if (!done_) ::unlink(path_.c_str());
}

std::expected<void, int> staged_file::write(std::string_view bytes) {
  // No O_CREAT: a staged file that has gone missing is an error, not made anew. O_TRUNC lets a
  // second call replace the first one's bytes.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(errno);
  int error = write_all(fd, bytes);
  // The first error is kept, and close runs in either case so that the descriptor does not leak.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return std::unexpected(error);
  return {};
}

std::expected<void, commit_failure> staged_file::commit() {
  // Writers that write by name have closed the file without syncing it.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(commit_failure{errno});
  // errno is saved before close can overwrite it. Syncing ahead of the rename keeps the target's
  // name from pointing at contents not yet on disk.
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (synced != 0) return std::unexpected(commit_failure{synced});
  // The document it replaces stays where the user can get it back.
  if (auto trashed = trash_replaced_file(target_); !trashed)
    return std::unexpected(commit_failure{0, std::move(trashed.error())});
  // Both names lie in one folder, so the rename stays within a file system and swaps the name in
  // one step.
  if (::rename(path_.c_str(), target_.c_str()) != 0) return std::unexpected(commit_failure{errno});
  done_ = true;
  return {};
}

std::expected<void, commit_failure> replace_file(const std::string& target, std::string_view bytes) {
  auto staged = staged_file::beside(target);
  if (!staged) return std::unexpected(commit_failure{staged.error()});
  // An early return here destroys `staged`, which removes the temporary file; the target has not
  // been touched yet.
  if (auto written = staged->write(bytes); !written) return std::unexpected(commit_failure{written.error()});
  return staged->commit();
}

}  // namespace corvane::docgen
