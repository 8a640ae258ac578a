#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace corvane {

// Bodies of the single-file tools. Each takes its arguments as already read texts (the empty
// text when missing), touches only the paths it is given and answers one short Korean text for
// the model, or the Korean error text. All block on the file system (short, local work); none
// asks for approval, which the executor has done before calling. A path holding NUL is refused.

// `read_file`: office and HWP packages through read_attachment (the block's "text"), PDF
// refused with a hint to drop it on the island, anything else through read_text_file.
std::expected<std::string, std::string> read_file_body(std::string_view path);

// Follows `path` while it names a symbolic link, reading a relative link from its own folder,
// and gives up with ELOOP where the kernel would. Once a link was followed, the folder of the
// end is made canonical so the name shown to the user is the file's real one. The error is the
// errno of the step that failed.
std::expected<std::string, int> follow_links(std::string path);

// The file a write_text_file to `path` changes: the path as given, or for a symbolic link the
// file at the end of its links (in its folder's real path), which need not exist yet. A path
// it cannot follow is given back as it is. Reads the file system; never writes.
std::string write_destination(std::string_view path);

// `write_file`: writes the text as UTF-8 to an absolute path whose folder exists (folders are
// never created). The bytes go to a temporary file in the same folder that is renamed over the
// target, so a failed write never leaves a half-written file behind; a file it replaces goes to
// the trash first, and the answer says so (when the trash refuses, nothing is replaced). Through a symbolic link
// the file it points to is replaced, keeping its permissions, and the link stays.
std::expected<std::string, std::string> write_text_file(std::string_view path, std::string_view text);

// `move_path`: moves the entry into the folder `to`, keeping its name. Never replaces anything
// already there and never copies.
std::expected<std::string, std::string> move_into_folder(std::string_view path, std::string_view to);

// `rename_path`: gives the entry a new name in its own folder. Never replaces anything.
std::expected<std::string, std::string> rename_entry(std::string_view path, std::string_view new_name);

}  // namespace corvane
