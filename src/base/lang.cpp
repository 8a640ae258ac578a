#include "base/lang.hpp"

namespace corvane {
std::atomic<bool> ui_english{false};
}
