#pragma once
#include <string_view>

namespace corvane::model_texts {

// Texts that name an operating-system facility (a path form, the shell, the user's work folder,
// the bin deleted files go to), for the model and, where marked, for the user. Each platform
// words the same sentence for its own counterpart; every other text lives with its tool and is
// the same everywhere.

// The shared "path" property: an absolute path of this system.
std::string_view path_property();
// The document tools' "path": where to save, empty for the desktop.
std::string_view save_path_property();
// For the user, in English only: 휴지통 names the bin on every system, so the Korean texts stay
// with their tool. delete_path's approval question, and its progress label with "{}" for the file.
std::string_view trash_question_en();
std::string_view trash_progress_en();
// find_files: searches the user folders, naming the work folder this system adds to them.
std::string_view find_files_description();
// run_command: runs a command of this system's shell, 30 seconds at most.
std::string_view run_command_description();
// open_app found nothing: asks for the name as the system's app menu shows it.
std::string_view app_name_hint();

}  // namespace corvane::model_texts
