#include "platform/model_texts.hpp"

#include <array>

namespace corvane::model_texts {

namespace {
// /bin/sh counterparts of the Command Prompt's deleting and system-changing commands. Blanks
// around a word keep "rm" from matching "perform"; ";" and "|" forms catch chained commands.
constexpr auto kDangerousParts = std::to_array<std::string_view>({
    " rm ",      ";rm ",        "|rm ",          "&rm ",          "(rm ",          "`rm ",
    " rmdir ",   " unlink ",    " shred ",       " -delete",      " mkfs",         " dd ",
    " fdisk ",   " parted ",    " wipefs ",      " shutdown",     " reboot",       " poweroff",
    " halt ",    " init 0",     " init 6",       "chmod -r",      "chown -r",      " chattr ",
    ":(){",      " userdel ",   " deluser ",     " passwd ",      " apt remove",   " apt purge",
    " apt-get remove", " apt-get purge", " dpkg -r", " dpkg --purge", "uninstall", " trash-empty",
    " gio trash --empty",
});
}  // namespace

std::string_view path_property() { return "절대 경로"; }
std::string_view save_path_property() { return "저장할 절대 경로 (비우면 바탕 화면)"; }
std::string_view trash_question_en() { return "Move this file to the Trash?"; }
std::string_view trash_progress_en() { return "Moving {} to the Trash"; }
std::string_view find_files_description() {
  return "이름과 날짜로 사용자 폴더(문서·바탕 화면·다운로드·~/dev)에서 파일을 찾는다.";
}
std::string_view run_command_description() {
  return "/bin/sh 명령을 실행한다 (30초 제한). 지우기·앱 제거 같은 명령은 사용자 확인을 받는다.";
}
std::span<const std::string_view> dangerous_command_parts() { return kDangerousParts; }

}  // namespace corvane::model_texts
