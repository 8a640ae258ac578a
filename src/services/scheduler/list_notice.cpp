#include "services/scheduler/list_notice.hpp"

#include <fmt/format.h>

#include "base/event_names.hpp"

namespace corvane {

event_payload list_notice(const list_file::trouble& trouble) {
  const std::string name = trouble.file.filename().string();
  std::string ko, en;
  if (trouble.what == list_file::trouble::kind::set_aside && trouble.dropped > 0) {
    const std::string aside = trouble.aside.filename().string();
    const std::size_t n = trouble.dropped;
    ko = fmt::format("{}에서 읽지 못한 항목 {}개를 빼고 나머지로 시작했어요. 원래 파일은 {}(으)로 남겨 두었어요", name, n,
                     aside);
    en = fmt::format("Couldn't read {} {} in {}; the rest are kept, and the original file is kept as {}", n,
                     n == 1 ? "item" : "items", name, aside);
  } else if (trouble.what == list_file::trouble::kind::set_aside) {
    const std::string aside = trouble.aside.filename().string();
    ko = fmt::format("{}을 읽지 못해 {}(으)로 옮겨 두고 빈 목록으로 시작했어요", name, aside);
    en = fmt::format("Couldn't read {}; it is kept as {} and the list starts empty", name, aside);
  } else {
    ko = fmt::format("{}에 저장하지 못했어요 ({}). 잠시 뒤 다시 저장해 볼게요", name, trouble.reason);
    en = fmt::format("Couldn't save {} ({}); trying again shortly", name, trouble.reason);
  }
  return {{"kind", "notice"}, {"ko", std::move(ko)}, {"en", std::move(en)}};
}

void send_list_notices(list_file& file, std::shared_ptr<event_sink> app) {
  file.on_trouble([app](const list_file::trouble& trouble) { app->emit(event_names::sys, list_notice(trouble)); });
}

}  // namespace corvane
