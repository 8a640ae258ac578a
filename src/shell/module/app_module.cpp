// The desktop app's entry as the executable finds it after loading this module.
#include "shell/app.hpp"

extern "C" __attribute__((visibility("default"))) int corvane_run_app() { return corvane::run(); }
