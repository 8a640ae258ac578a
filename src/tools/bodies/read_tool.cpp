#include "tools/bodies/files.hpp"

#include "tools/bodies/fs_util.hpp"
#include "tools/bodies/path_text.hpp"
#include "attach/attach.hpp"

// Kept apart from the other file tools: it is the one body that needs the attachment readers.
namespace corvane {

std::expected<std::string, std::string> read_file_body(std::string_view path) {
  if (holds_nul(path)) return std::unexpected("파일을 읽지 못했어요: " + errno_text(EINVAL));
  auto ext = lower_extension(path);
  if (ext == "pdf")
    return std::unexpected(
        "PDF는 사용자가 섬에 끌어다 놓으면 내용을 바로 볼 수 있어요. 끌어다 놓아 달라고 말해 주세요.");
  if (ext == "hwp" || ext == "docx" || ext == "pptx" || ext == "xlsx" || ext == "hwpx") {
    auto block = read_attachment(path);
    if (!block) return std::unexpected(block.error());
    auto text = block->find("text");
    return text != block->end() && text->is_string() ? text->get<std::string>() : std::string();
  }
  return read_text_file(path);
}

}  // namespace corvane
