/*
 * Checks how the kind of session is chosen, in two steps. The first set of tests gives
 * choose_session ready-made facts and compares its choice; the second sets environment variables
 * and looks at what read_session_facts makes of them. The environment belongs to the whole
 * process, so each change is undone when its scope ends.
 */
#include "platform/session.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <ostream>
#include <string>

namespace corvane::platform {
namespace {

struct choice_case {
  const char* name;
  session_facts facts;
  session_kind want;
};
void PrintTo(const choice_case& c, std::ostream* os) { *os << c.name; }

class session_choice : public testing::TestWithParam<choice_case> {};

TEST_P(session_choice, picks_one_path) { EXPECT_EQ(choose_session(GetParam().facts), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    sessions, session_choice,
    testing::Values(choice_case{"plain_x_server", {false, false, false}, session_kind::x11},
                    choice_case{"wlroots_or_kde", {true, true, false}, session_kind::wayland_layer_shell},
                    choice_case{"gnome", {true, false, false}, session_kind::xwayland},
                    // The user's GDK_BACKEND=x11 wins over what the compositor offers.
                    choice_case{"x11_asked_for", {true, true, true}, session_kind::x11}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets environment variables for one test and puts the old values back.
class scoped_env {
 public:
  // A null value removes the variable for the scope. The name is kept as a bare pointer and must
  // outlive this object, as a literal does.
  scoped_env(const char* name, const char* value) : name_(name) {
    // Copied before the change, because setenv or unsetenv may invalidate the pointer getenv
    // returned.
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~scoped_env() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(session_facts_from_environment, no_wayland_display_named_is_an_x11_session) {
  scoped_env wayland("WAYLAND_DISPLAY", nullptr), gdk("GDK_BACKEND", nullptr);
  auto facts = read_session_facts();
  EXPECT_FALSE(facts.wayland_display);
  EXPECT_FALSE(facts.x11_forced);
}

// The variable is set here, so its presence alone must not count as a Wayland session.
TEST(session_facts_from_environment, a_compositor_that_does_not_answer_is_no_wayland_session) {
  // A stale WAYLAND_DISPLAY left by a session that has ended.
  scoped_env wayland("WAYLAND_DISPLAY", "/nonexistent/corvane-test-wayland"), gdk("GDK_BACKEND", nullptr);
  auto facts = read_session_facts();
  EXPECT_FALSE(facts.wayland_display);
  EXPECT_EQ(choose_session(facts), session_kind::x11);
}

TEST(session_facts_from_environment, gdk_backend_lists_force_x11_only_without_wayland) {
  scoped_env wayland("WAYLAND_DISPLAY", "/nonexistent/corvane-test-wayland");
  // Naming x11 second in a list is a fallback and does not force it. The inner scoped_env ends
  // with each round, so no value reaches the next one.
  for (auto [value, forced] : {std::pair{"x11", true}, {"wayland,x11", false}, {"*", false}, {"", false}}) {
    scoped_env gdk("GDK_BACKEND", value);
    EXPECT_EQ(read_session_facts().x11_forced, forced) << value;
  }
}

}  // namespace
}  // namespace corvane::platform
