#include "tools/catalogue.hpp"

#include <algorithm>

#include "platform/model_texts.hpp"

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

}  // namespace

bool is_control_tool(std::string_view name) {
  return std::find(control_tool_names.begin(), control_tool_names.end(), name) != control_tool_names.end();
}

json tool_def(std::string_view name, std::string_view description, json properties,
              std::initializer_list<std::string_view> required) {
  json schema = {{"properties", properties.is_null() ? json::object() : std::move(properties)},
                 {"required", json::array()},
                 {"type", "object"}};
  for (auto r : required) schema["required"].push_back(r);
  return json{{"description", description}, {"input_schema", std::move(schema)}, {"name", name}};
}

json tool_catalogue() {
  const json none = json::object();
  json tools = json::array();
  tools.push_back(tool_def("capture_screen",
                           "사용자가 지금 보고 있는 화면을 찍어서 본다. '이거', '이 그래프', '화면', '지금 보는 거'처럼 "
                           "화면 속 무언가를 물으면 답하기 전에 먼저 쓴다.",
                           none, {}));
  tools.push_back(tool_def("open_app", "설치된 앱을 이름으로 찾아 실행한다 (한글·영어 이름 모두).",
                           {{"name", prop("string")}}, {"name"}));
  tools.push_back(tool_def("open_path", "파일이나 폴더를 기본 프로그램으로 연다.", {{"path", path_prop()}}, {"path"}));
  tools.push_back(tool_def("open_url", "웹 주소를 기본 브라우저로 연다.", {{"url", prop("string")}}, {"url"}));
  tools.push_back(tool_def("find_files", model_texts::find_files_description(),
                           {{"ext", prop("string", "확장자 (예: pdf)")},
                            {"query", prop("string", "이름에 들어간 글자")},
                            {"since_days", prop("integer", "며칠 안에 고친 것만")}},
                           {"query"}));
  tools.push_back(tool_def("list_dir", "폴더 안의 파일·폴더 목록을 본다.", {{"path", path_prop()}}, {"path"}));
  tools.push_back(tool_def("read_file",
                           "글 파일(txt·md·csv·코드 등, 200KB 이하)과 워드·파워포인트·엑셀·한글(docx·pptx·xlsx·hwp·hwpx)의 "
                           "글을 읽는다. 사용자가 붙인 파일은 이미 질문에 들어 있으니 다시 읽지 않는다.",
                           {{"path", path_prop()}}, {"path"}));
  tools.push_back(tool_def("write_file", "글 파일을 만든다. 이미 있는 파일이면 덮어쓴다(사용자 확인을 받는다).",
                           {{"path", path_prop()}, {"text", prop("string")}}, {"path", "text"}));
  tools.push_back(tool_def(
      "make_xlsx",
      "새 엑셀 파일(.xlsx)을 만들어 표를 쓰고 엑셀로 연다. '엑셀 열고 ~ 써 줘', '표 만들어 줘'면 이걸 쓴다 "
      "(open_app으로 엑셀만 켜지 않는다). rows는 줄마다 칸 글 목록, 숫자는 숫자로, =로 시작하면 수식. "
      "path를 비우면 바탕 화면에 '새 표 날짜.xlsx'.",
      {{"open", prop("boolean", "만든 뒤 엑셀로 열기 (기본 true)")},
       {"path", save_path_prop()},
       {"rows", json{{"items", strings()}, {"type", "array"}}}},
      {"rows"}));
  tools.push_back(tool_def(
      "make_docx",
      "새 워드 문서(.docx)를 만들어 연다. '워드로 ~ 써 줘', '워드 문서 만들어 줘'면 이걸 쓴다 "
      "(open_app으로 워드만 켜지 않는다). text는 마크다운: # 제목, ## 소제목, - 목록, 1. 번호, | 표 |, **굵게**. "
      "path를 비우면 바탕 화면.",
      {{"open", prop("boolean", "만든 뒤 열기 (기본 true)")},
       {"path", save_path_prop()},
       {"text", prop("string")},
       {"title", prop("string", "문서 맨 위 큰 제목 (없으면 비움)")}},
      {"text"}));
  tools.push_back(tool_def("make_hwpx",
                           "새 한글 문서(.hwpx)를 만들어 연다. '한글로 ~ 써 줘', '한글 파일 만들어 줘'면 이걸 쓴다. "
                           "text는 make_docx와 같은 마크다운. path를 비우면 바탕 화면.",
                           {{"open", prop("boolean")},
                            {"path", save_path_prop()},
                            {"text", prop("string")},
                            {"title", prop("string")}},
                           {"text"}));
  tools.push_back(tool_def(
      "make_pptx",
      "새 파워포인트(.pptx, 16:9)를 만들어 연다. 'PPT 만들어 줘', '발표 자료 만들어 줘'면 이걸 쓴다. 첫 장은 subtitle을 "
      "넣으면 표지가 된다. 한 장에 글머리 6개 안쪽, 하위 항목은 앞에 칸 두 개(\"  - \").",
      {{"open", prop("boolean")},
       {"path", save_path_prop()},
       {"slides", json{{"items", slide_schema()}, {"type", "array"}}},
       {"title", prop("string", "파일 정보에 넣을 제목 (없으면 첫 장 제목)")}},
      {"slides"}));
  tools.push_back(tool_def("move_path", "파일·폴더를 다른 폴더로 옮긴다.",
                           {{"path", path_prop()}, {"to", prop("string", "옮길 폴더 절대 경로")}}, {"path", "to"}));
  tools.push_back(tool_def("rename_path", "파일·폴더 이름을 바꾼다.",
                           {{"new_name", prop("string")}, {"path", path_prop()}}, {"path", "new_name"}));
  tools.push_back(tool_def("delete_path", "파일·폴더를 휴지통으로 보낸다 (영구 삭제 아님, 항상 사용자 확인).",
                           {{"path", path_prop()}}, {"path"}));
  tools.push_back(tool_def("run_command", model_texts::run_command_description(), {{"command", prop("string")}},
                           {"command"}));
  tools.push_back(tool_def("set_timer", "몇 분 뒤에 알린다.", {{"label", prop("string")}, {"minutes", prop("number")}},
                           {"minutes"}));
  tools.push_back(tool_def("set_reminder", "정한 시각에 알린다. at은 \"HH:MM\" 또는 ISO 날짜시각.",
                           {{"at", prop("string")}, {"label", prop("string")}}, {"at", "label"}));
  tools.push_back(tool_def("todo_add", "할 일 목록에 하나 넣는다.", {{"text", prop("string")}}, {"text"}));
  tools.push_back(tool_def("todo_list", "할 일 목록을 본다.", none, {}));
  tools.push_back(tool_def("todo_done", "할 일 하나를 끝냄으로 표시한다.", {{"id", prop("string")}}, {"id"}));
  tools.push_back(tool_def("copy_text", "글을 클립보드에 복사한다.", {{"text", prop("string")}}, {"text"}));
  tools.push_back(tool_def("paste_text", "사용자가 질문하기 직전에 쓰던 칸에 글을 붙여 넣는다.",
                           {{"text", prop("string")}}, {"text"}));
  tools.push_back(tool_def("escalate", "지금 일이 버거우면 부른다. 더 똑똑한 모델이 이 질문을 처음부터 다시 맡는다.",
                           {{"reason", prop("string")}}, {"reason"}));
  tools.push_back(tool_def("cant_do",
                           "Corvane이 아직 못 하는 일을 시키면 부른다: 웹 페이지·다른 앱의 버튼 누르기, 웹 양식 채우기, "
                           "화면 조종. what에 못 하는 일을 짧게(예: \"웹 양식 채우기\").",
                           {{"what", prop("string")}}, {"what"}));
  return tools;
}

}  // namespace corvane
