#pragma once
// Writing a document so that an existing one is never left half-written: the bytes go to a new
// file beside the target that is renamed over it only once it is complete.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::docgen {

// `path` without the detours through folders that do not exist: "." steps, and a name that a
// following ".." leaves again while nothing of that name is there ("sub/../x.docx" is "x.docx"
// when there is no "sub"). What exists is kept as written, so a ".." after a link still goes
// where the system takes it. Reads the file system.
std::string without_missing_detours(std::string_view path);

// The file a document written to `path` replaces: the path without its missing detours, or,
// when that is a symbolic link, the file at the end of its links. Through a link only a file with the path's own
// extension (ASCII case ignored) in a folder that exists is written, so that a link named
// "x.docx" can neither replace a file of another kind nor make folders; otherwise the Korean
// text that says why not.
std::expected<std::string, std::string> document_destination(const std::string& path);

// Creates the path's parent folder with all missing ancestors; nothing to do for a bare name.
// The error is the errno of the failing step.
std::expected<void, int> make_parent_folders(const std::string& path);

// Why a staged file did not replace its target: the errno of the failing step, or, with error 0,
// the text why the file already there could not go to the trash first.
struct commit_failure {
  int error = 0;
  std::string trash_refused;
};

// A hidden new file beside the target, for writers that write by name. It is removed again
// unless commit() renamed it over the target.
class staged_file {
 public:
  // Reserves the name (the file is created empty, mode 0666 less the umask, or the target's
  // mode when the target exists).
  static std::expected<staged_file, int> beside(const std::string& target);
  staged_file(staged_file&& other) noexcept;
  staged_file& operator=(staged_file&&) = delete;
  ~staged_file();

  const std::string& path() const { return path_; }
  // Fills the staged file with `bytes`, synced to the disk.
  std::expected<void, int> write(std::string_view bytes);
  // Syncs the staged file, puts a file already at the target in the trash, and renames the
  // staged file over the target.
  std::expected<void, commit_failure> commit();

 private:
  staged_file(std::string path, std::string target) : path_(std::move(path)), target_(std::move(target)) {}
  std::string path_;
  std::string target_;
  bool done_ = false;
};

// The whole file replaced by `bytes` (the old one in the trash), or why not (the old file intact).
std::expected<void, commit_failure> replace_file(const std::string& target, std::string_view bytes);

// Errors that mean another program holds the file: the Linux counterpart of a sharing violation.
// (A file open in another program does not stop the write here: the new file is renamed over it.)
bool is_held_elsewhere(int error);

// For an error that means the folder refuses writes (no right to write there, an operation not
// permitted, a read-only file system): the text naming the folder of `file` and the system's
// reason. Nothing for any other error.
std::optional<std::string> folder_refused_text(const std::string& file, int error);

}  // namespace corvane::docgen
