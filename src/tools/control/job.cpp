#include "tools/control/job.hpp"

namespace corvane {

std::string_view job_end_reason_name(JobEndReason reason) {
  switch (reason) {
    case JobEndReason::StepLimit:
    case JobEndReason::TimeLimit: return "limit";
    case JobEndReason::Stuck: return "stuck";
    case JobEndReason::Stopped: return "stopped";
  }
  return "stopped";
}

std::string_view job_end_model_text(JobEndReason reason) {
  switch (reason) {
    case JobEndReason::StepLimit:
      return "조종 단계 한도(60)에 닿아서 멈췄어요. 여기까지 한 일을 사용자에게 한 줄로 알리고, 이어서 할지 물어보세요.";
    case JobEndReason::TimeLimit:
      return "조종한 지 10분이 넘어서 멈췄어요. 여기까지 한 일을 사용자에게 한 줄로 알리고, 이어서 할지 물어보세요.";
    case JobEndReason::Stuck:
      return "같은 칸에서 3번 연달아 안 돼서 멈췄어요. 무엇이 안 됐는지 사용자에게 한 줄로 알리세요.";
    case JobEndReason::Stopped:
      return "사용자가 조종을 멈췄어요. 더 조종하지 말고, 여기까지 한 일을 한 줄로 알리고 끝내세요.";
  }
  return {};
}

}  // namespace corvane
