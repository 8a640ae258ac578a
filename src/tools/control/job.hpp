#pragma once
#include <string_view>

#include "tools/contract/control.hpp"

namespace corvane {

// "limit", "stuck" or "stopped": the reason job_end carries.
std::string_view job_end_reason_name(JobEndReason reason);
// What every later control call of the turn tells the model.
std::string_view job_end_model_text(JobEndReason reason);

}  // namespace corvane
