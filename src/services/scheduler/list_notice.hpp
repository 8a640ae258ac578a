#pragma once
#include <memory>

#include "base/event_sink.hpp"
#include "services/scheduler/list_file.hpp"

namespace corvane {

// The status notice the page shows for trouble with a list's file, in both languages (the page
// picks its own): {"kind": "notice", "ko", "en"}, naming the file by its name.
event_payload list_notice(const list_file::trouble& trouble);

// From now on, trouble with `file` reaches the page through `app` as a status event. The file
// lets go of `app` when it closes.
void send_list_notices(list_file& file, std::shared_ptr<event_sink> app);

}  // namespace corvane
