#include "platform/model_texts.hpp"

namespace corvane::model_texts {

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
std::string_view app_name_hint() { return "앱 메뉴에 있는 이름으로 알려 주세요."; }

std::string_view prompt_user_machine() { return "사용자의 Linux PC"; }
std::string_view prompt_path_rule() { return "- 파일 경로는 항상 절대 경로로 쓴다. 모르면 find_files로 먼저 찾는다."; }
std::string_view prompt_close_program() { return "pkill -x 이름 처럼"; }

}  // namespace corvane::model_texts
