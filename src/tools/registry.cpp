// One row per tool. Adding a tool is adding its row here (and its body in tool_bodies.cpp, named
// in its table there); the catalogue, the island's labels, the approvals and the executor all read
// these rows.
#include "tools/registry.hpp"

#include <algorithm>
#include <initializer_list>

#include "platform/model_texts.hpp"
#include "tools/bodies/files.hpp"
#include "tools/contract/args.hpp"

namespace corvane {

namespace {

using json = nlohmann::json;

json prop(std::string_view type) { return json{{"type", type}}; }
json prop(std::string_view type, std::string_view description) {
  return json{{"description", description}, {"type", type}};
}
json path_prop() { return prop("string", model_texts::path_property()); }
json save_path_prop() { return prop("string", model_texts::save_path_property()); }
json strings() { return json{{"items", prop("string")}, {"type", "array"}}; }

json slide_schema() {
  json properties = {{"bullets", strings()},
                     {"subtitle", prop("string", "있으면 표지 슬라이드")},
                     {"title", prop("string")}};
  return json{{"properties", std::move(properties)}, {"required", json::array({"title"})}, {"type", "object"}};
}

tool_schema schema(std::string_view description, json properties, std::initializer_list<std::string_view> required) {
  return {std::string(description), std::move(properties), std::vector<std::string_view>(required)};
}

progress_label label(std::string_view ko, std::string_view en, label_fill fill = label_fill::none) {
  return {std::string(ko), std::string(en), fill};
}

approval_rule ask(ask_when when, std::string_view ko, std::string_view en,
                  std::string (*detail)(const json& input)) {
  return {when, std::string(ko), std::string(en), detail};
}

// Every tool that writes a file asks before replacing one the user already has.
approval_rule overwrite_rule() {
  return ask(ask_when::overwriting, "이미 있는 파일을 덮어쓸까요?", "Overwrite the existing file?",
             [](const json& in) { return write_destination(get_str_arg(in, "path")); });
}

// Screen-control tools: told to no agent, run by the control procedure (which asks its own
// questions), labelled in Korean only.
tool_row control_row(std::string_view name, std::string_view label_ko) {
  return {name, std::nullopt, label(label_ko, label_ko), approval_rule{}, true};
}

std::vector<tool_row> build_rows() {
  using fill = label_fill;
  const json no_arguments = json::object();
  const approval_rule never_ask{};
  return {
      {"capture_screen",
       schema("사용자가 지금 보고 있는 화면을 찍어서 본다. '이거', '이 그래프', '화면', '지금 보는 거'처럼 "
              "화면 속 무언가를 물으면 답하기 전에 먼저 쓴다.",
              no_arguments, {}),
       label("화면 보는 중", "Looking at the screen"), never_ask},
      {"open_app",
       schema("설치된 앱을 이름으로 찾아 실행한다 (한글·영어 이름 모두).", {{"name", prop("string")}}, {"name"}),
       label("{} 여는 중", "Opening {}", fill::name), never_ask},
      {"open_path", schema("파일이나 폴더를 기본 프로그램으로 연다.", {{"path", path_prop()}}, {"path"}),
       label("{} 여는 중", "Opening {}", fill::path), never_ask},
      {"open_url", schema("웹 주소를 기본 브라우저로 연다.", {{"url", prop("string")}}, {"url"}),
       label("웹 페이지 여는 중", "Opening a web page"), never_ask},
      {"find_files",
       schema(model_texts::find_files_description(),
              {{"ext", prop("string", "확장자 (예: pdf)")},
               {"query", prop("string", "이름에 들어간 글자")},
               {"since_days", prop("integer", "며칠 안에 고친 것만")}},
              {"query"}),
       label("파일 찾는 중", "Finding files"), never_ask},
      {"list_dir", schema("폴더 안의 파일·폴더 목록을 본다.", {{"path", path_prop()}}, {"path"}),
       label("{} 폴더 보는 중", "Looking in {}", fill::path), never_ask},
      {"read_file",
       schema("글 파일(txt·md·csv·코드 등, 200KB 이하)과 워드·파워포인트·엑셀·한글(docx·pptx·xlsx·hwp·hwpx)의 "
              "글을 읽는다. 사용자가 붙인 파일은 이미 질문에 들어 있으니 다시 읽지 않는다.",
              {{"path", path_prop()}}, {"path"}),
       label("{} 읽는 중", "Reading {}", fill::path), never_ask},
      {"write_file",
       schema("글 파일을 만든다. 이미 있는 파일이면 예전 파일을 휴지통으로 옮기고 새로 쓴다 (덮어쓰기 확인을 켜 둔 사용자에게는 먼저 묻는다).",
              {{"path", path_prop()}, {"text", prop("string")}}, {"path", "text"}),
       label("{} 쓰는 중", "Writing {}", fill::path), overwrite_rule()},
      {"make_xlsx",
       schema("새 엑셀 파일(.xlsx)을 만들어 표를 쓰고 엑셀로 연다. '엑셀 열고 ~ 써 줘', '표 만들어 줘'면 이걸 쓴다 "
              "(open_app으로 엑셀만 켜지 않는다). rows는 줄마다 칸 글 목록, 숫자는 숫자로, =로 시작하면 수식. "
              "path를 비우면 바탕 화면에 '새 표 날짜.xlsx'.",
              {{"open", prop("boolean", "만든 뒤 엑셀로 열기 (기본 true)")},
               {"path", save_path_prop()},
               {"rows", json{{"items", strings()}, {"type", "array"}}}},
              {"rows"}),
       label("엑셀 표 만드는 중", "Making an Excel sheet"), overwrite_rule()},
      {"make_docx",
       schema("새 워드 문서(.docx)를 만들어 연다. '워드로 ~ 써 줘', '워드 문서 만들어 줘'면 이걸 쓴다 "
              "(open_app으로 워드만 켜지 않는다). text는 마크다운: # 제목, ## 소제목, - 목록, 1. 번호, | 표 |, "
              "**굵게**. path를 비우면 바탕 화면.",
              {{"open", prop("boolean", "만든 뒤 열기 (기본 true)")},
               {"path", save_path_prop()},
               {"text", prop("string")},
               {"title", prop("string", "문서 맨 위 큰 제목 (없으면 비움)")}},
              {"text"}),
       label("워드 문서 만드는 중", "Making a Word document"), overwrite_rule()},
      {"make_hwpx",
       schema("새 한글 문서(.hwpx)를 만들어 연다. '한글로 ~ 써 줘', '한글 파일 만들어 줘'면 이걸 쓴다. "
              "text는 make_docx와 같은 마크다운. path를 비우면 바탕 화면.",
              {{"open", prop("boolean")},
               {"path", save_path_prop()},
               {"text", prop("string")},
               {"title", prop("string")}},
              {"text"}),
       label("한글 문서 만드는 중", "Making a Hangul document"), overwrite_rule()},
      {"make_pptx",
       schema("새 파워포인트(.pptx, 16:9)를 만들어 연다. 'PPT 만들어 줘', '발표 자료 만들어 줘'면 이걸 쓴다. 첫 장은 "
              "subtitle을 넣으면 표지가 된다. 한 장에 글머리 6개 안쪽, 하위 항목은 앞에 칸 두 개(\"  - \").",
              {{"open", prop("boolean")},
               {"path", save_path_prop()},
               {"slides", json{{"items", slide_schema()}, {"type", "array"}}},
               {"title", prop("string", "파일 정보에 넣을 제목 (없으면 첫 장 제목)")}},
              {"slides"}),
       label("발표 자료 만드는 중", "Making slides"), overwrite_rule()},
      {"move_path",
       schema("파일·폴더를 다른 폴더로 옮긴다.", {{"path", path_prop()}, {"to", prop("string", "옮길 폴더 절대 경로")}},
              {"path", "to"}),
       label("{} 옮기는 중", "Moving {}", fill::path),
       ask(ask_when::confirm_on, "파일을 옮길까요?", "Move this file?",
           [](const json& in) { return get_str_arg(in, "path") + " → " + get_str_arg(in, "to"); })},
      {"rename_path",
       schema("파일·폴더 이름을 바꾼다.", {{"new_name", prop("string")}, {"path", path_prop()}}, {"path", "new_name"}),
       label("{} 이름 바꾸는 중", "Renaming {}", fill::path),
       ask(ask_when::confirm_on, "이름을 바꿀까요?", "Rename this?",
           [](const json& in) { return get_str_arg(in, "path") + " → " + get_str_arg(in, "new_name"); })},
      {"delete_path",
       schema("파일·폴더를 휴지통으로 보낸다 (영구 삭제 아님, 항상 사용자 확인).", {{"path", path_prop()}}, {"path"}),
       label("{} 휴지통으로 보내는 중", model_texts::trash_progress_en(), fill::path),
       ask(ask_when::always, "이 파일을 휴지통으로 보낼까요?", model_texts::trash_question_en(),
           [](const json& in) { return get_str_arg(in, "path"); })},
      {"run_command", schema(model_texts::run_command_description(), {{"command", prop("string")}}, {"command"}),
       label("명령 실행하는 중", "Running a command"),
       ask(ask_when::dangerous_command, "지우거나 제거하는 명령이에요. 실행할까요?",
           "This command deletes or removes something. Run it?",
           [](const json& in) { return get_str_arg(in, "command"); })},
      {"set_timer", schema("몇 분 뒤에 알린다.", {{"label", prop("string")}, {"minutes", prop("number")}}, {"minutes"}),
       label("알림 맞추는 중", "Setting a reminder"), never_ask},
      {"set_reminder",
       schema("정한 시각에 알린다. at은 \"HH:MM\" 또는 ISO 날짜시각.", {{"at", prop("string")}, {"label", prop("string")}},
              {"at", "label"}),
       label("알림 맞추는 중", "Setting a reminder"), never_ask},
      {"todo_add", schema("할 일 목록에 하나 넣는다.", {{"text", prop("string")}}, {"text"}),
       label("할 일 정리하는 중", "Updating to-dos"), never_ask},
      {"todo_list", schema("할 일 목록을 본다.", no_arguments, {}), label("할 일 정리하는 중", "Updating to-dos"),
       never_ask},
      {"todo_done", schema("할 일 하나를 끝냄으로 표시한다.", {{"id", prop("string")}}, {"id"}),
       label("할 일 정리하는 중", "Updating to-dos"), never_ask},
      {"copy_text", schema("글을 클립보드에 복사한다.", {{"text", prop("string")}}, {"text"}),
       label("복사하는 중", "Copying"), never_ask},
      {"paste_text", schema("사용자가 질문하기 직전에 쓰던 칸에 글을 붙여 넣는다.", {{"text", prop("string")}}, {"text"}),
       label("붙여넣는 중", "Pasting"), never_ask},
      {"escalate",
       schema("지금 일이 버거우면 부른다. 더 똑똑한 모델이 이 질문을 처음부터 다시 맡는다.", {{"reason", prop("string")}},
              {"reason"}),
       label("더 깊게 생각하는 중", "Thinking deeper"), never_ask},
      {"cant_do",
       schema("Corvane이 아직 못 하는 일을 시키면 부른다: 웹 페이지·다른 앱의 버튼 누르기, 웹 양식 채우기, "
              "화면 조종. what에 못 하는 일을 짧게(예: \"웹 양식 채우기\").",
              {{"what", prop("string")}}, {"what"}),
       label("{} — 아직 못 해요", "{} — can't do this yet", fill::what), never_ask},

      control_row("screen_look", "화면 칸 읽는 중"),
      control_row("ui_set_value", "칸 채우는 중"),
      control_row("ui_click", "화면 조종하는 중"),
      control_row("ui_type", "칸 채우는 중"),
      control_row("ui_key", "화면 조종하는 중"),
      control_row("ui_scroll", "화면 조종하는 중"),
      control_row("ui_select", "화면 조종하는 중"),
      control_row("window_list", "창 고르는 중"),
      control_row("window_target", "창 고르는 중"),
      control_row("table_read", "표 읽는 중"),
      control_row("table_write", "칸 채우는 중"),
  };
}

}  // namespace

std::span<const tool_row> tool_rows() {
  static const std::vector<tool_row> rows = build_rows();
  return rows;
}

const tool_row* find_tool_row(std::string_view name) {
  auto rows = tool_rows();
  auto it = std::find_if(rows.begin(), rows.end(), [name](const tool_row& row) { return row.name == name; });
  return it == rows.end() ? nullptr : &*it;
}

}  // namespace corvane
