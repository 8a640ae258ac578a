#pragma once
#include <string_view>

namespace corvane::model_texts {

// Texts for the model that name an operating-system facility (a path form, the shell, the
// user's work folder). Each platform words the same sentence for its own counterpart; every
// other model-facing text lives with its tool and is the same everywhere.

// The shared "path" property: an absolute path of this system.
std::string_view path_property();
// The document tools' "path": where to save, empty for the desktop.
std::string_view save_path_property();
// find_files: searches the user folders, naming the work folder this system adds to them.
std::string_view find_files_description();
// run_command: runs a command of this system's shell, 30 seconds at most.
std::string_view run_command_description();

}  // namespace corvane::model_texts
