#include "lib/app.hpp"

#include "lib/log.hpp"

namespace corvane {

int run() {
  log_fixed("Corvane를 시작하지 못했어요: the desktop shell is not built yet");
  return 1;
}

}  // namespace corvane
