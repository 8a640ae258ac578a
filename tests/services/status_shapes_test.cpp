#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "base/event_names.hpp"
#include "services/clipboard/clip.hpp"
#include "services/status/downloads.hpp"
#include "services/status/sys_event.hpp"
#include "services/status/sys_publisher.hpp"
#include "services/status/watchers.hpp"
#include "recording_sink.hpp"

namespace {

using namespace corvane::status;

struct shape_case {
  const char* name;
  SysEvent event;
  std::string json;
};

class sys_shapes : public testing::TestWithParam<shape_case> {};

TEST_P(sys_shapes, are_written_kind_first_in_field_order) {
  EXPECT_EQ(to_json(GetParam().event).dump(), GetParam().json);
}

// GTK sets the user's locale; with a decimal comma a level once read as 0 and the pill showed
// mute. The test makes a German locale of its own (glibc's localedef), in its own folder.
TEST(sys_shapes_in_a_comma_locale, keep_the_level) {
  char pattern[] = "/tmp/corvane-locale-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string make = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "localedef and the locales package are needed";
  setenv("LOCPATH", dir.c_str(), 1);
  ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  const std::string shown = to_json(volume_event{0.75f, false}).dump();
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(shown, R"({"kind":"volume","level":0.75,"muted":false})");
}

INSTANTIATE_TEST_SUITE_P(
    cases, sys_shapes,
    testing::Values(
        shape_case{"power", power_event{true, 87, true}, R"({"kind":"power","ac":true,"pct":87,"battery":true})"},
        shape_case{"audio", audio_event{"Headphones"}, R"({"kind":"audio","name":"Headphones"})"},
        shape_case{"volume_shortest_float", volume_event{0.3f, false}, R"({"kind":"volume","level":0.3,"muted":false})"},
        shape_case{"volume_not_finite", volume_event{std::numeric_limits<float>::quiet_NaN(), true},
                   R"({"kind":"volume","level":null,"muted":true})"},
        shape_case{"privacy", privacy_event{{"parecord"}, {}}, R"({"kind":"privacy","mic":["parecord"],"cam":[]})"},
        shape_case{"download", download_event{"start", "report.pdf", ""},
                   R"({"kind":"download","state":"start","name":"report.pdf","path":""})"}),
    [](const auto& info) { return std::string(info.param.name); });

struct power_case {
  const char* name;
  corvane::platform::power_reading reading;
  power_event expected;
};

class power_mapping : public testing::TestWithParam<power_case> {};

TEST_P(power_mapping, reads_like_the_pill_expects) {
  EXPECT_EQ(power_from(GetParam().reading), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    cases, power_mapping,
    testing::Values(power_case{"charging", {false, true, 54.6}, {true, 55, true}},
                    power_case{"on_battery", {true, true, 12}, {false, 12, true}},
                    power_case{"no_battery_reads_full", {false, false, 0}, {true, 100, false}},
                    power_case{"over_full_clamped", {false, true, 130}, {true, 100, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(mic_apps, names_each_app_once_and_never_this_one) {
  std::vector<corvane::platform::recording_app> apps{
      {"parecord", "pacat", 1}, {"Firefox", "firefox-esr", 2}, {"Firefox", "firefox-esr", 3},
      {"Corvane", "corvane", 4}, {"", "chrome", 5}, {"", "", 6}};
  EXPECT_EQ(mic_apps(apps), (std::vector<std::string>{"parecord", "Firefox", "Chrome"}));
}

TEST(sys_publisher, power_and_privacy_pass_only_when_they_change) {
  auto sink = std::make_shared<recording_sink>();
  sys_publisher out(sink);
  out.publish_power({true, 50, true});
  out.publish_power({true, 50, true});
  out.publish_power({true, 51, true});
  out.set_mic({});
  out.set_cam({});  // the same empty lists: no second event
  out.set_mic({"parecord"});
  out.emit(volume_event{0.5f, false});
  out.emit(volume_event{0.5f, false});  // volume has no slot
  EXPECT_EQ(sink->payloads(corvane::event_names::sys),
            (std::vector<std::string>{R"({"kind":"power","ac":true,"pct":50,"battery":true})",
                                      R"({"kind":"power","ac":true,"pct":51,"battery":true})",
                                      R"({"kind":"privacy","mic":[],"cam":[]})",
                                      R"({"kind":"privacy","mic":["parecord"],"cam":[]})",
                                      R"({"kind":"volume","level":0.5,"muted":false})",
                                      R"({"kind":"volume","level":0.5,"muted":false})"}));
}

struct partial_case {
  const char* name;
  const char* file;
  bool partial;
};

class partial_names : public testing::TestWithParam<partial_case> {};

TEST_P(partial_names, mark_unfinished_downloads) { EXPECT_EQ(is_partial_download(GetParam().file), GetParam().partial); }

INSTANTIATE_TEST_SUITE_P(cases, partial_names,
                         testing::Values(partial_case{"chrome", "report.pdf.crdownload", true},
                                         partial_case{"firefox", "report.pdf.part", true},
                                         partial_case{"upper_case", "A.PARTIAL", true},
                                         partial_case{"opera", "x.opdownload", true},
                                         partial_case{"utorrent", "x.!ut", true},
                                         partial_case{"bare_part", "part", true},
                                         partial_case{"finished", "report.pdf", false},
                                         partial_case{"part_inside", "part.txt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct clip_case {
  const char* name;
  corvane::platform::clipboard_offer offer;
  std::optional<std::string> sent;
};

class clip_filter : public testing::TestWithParam<clip_case> {};

TEST_P(clip_filter, passes_only_plain_public_text) {
  EXPECT_EQ(corvane::clipboard::clip_text_to_send(GetParam().offer), GetParam().sent);
}

corvane::platform::clipboard_offer text(std::string t) { return {.has_text = true, .text = std::move(t)}; }

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    cases, clip_filter,
    testing::Values(
        clip_case{"plain", text("hello"), "hello"},
        clip_case{"spaces_kept", text("  word  "), "  word  "},
        clip_case{"blank", text("   \n\t"), std::nullopt},
        clip_case{"own_copy", {.own = true, .has_text = true, .text = "mine"}, std::nullopt},
        clip_case{"password_manager", {.marked_private = true, .has_text = true, .text = "hunter2"}, std::nullopt},
        clip_case{"not_text", {.has_text = false}, std::nullopt},
        clip_case{"api_key", text("key: sk-ant-api03-abcdef"), std::nullopt},
        clip_case{"token_value", text("ANTHROPIC_AUTH_TOKEN=q1W2e3R4t5Y6u7I8o9P0"), std::nullopt},
        clip_case{"code_naming_a_token", text("if (auth_token == nullptr) return;\nmax_token=512"),
                  "if (auth_token == nullptr) return;\nmax_token=512"},
        clip_case{"settings_naming_a_token", text("ANTHROPIC_AUTH_TOKEN=${TOKEN}\nx-api-key: $ANTHROPIC_API_KEY"),
                  "ANTHROPIC_AUTH_TOKEN=${TOKEN}\nx-api-key: $ANTHROPIC_API_KEY"},
        clip_case{"long_ascii_cut", text(repeat("a", 10000)), repeat("a", 4000)},
        clip_case{"long_astral_cut", text(repeat("😀", 5000)), repeat("😀", 4000)},
        clip_case{"nul_cuts", text(std::string("before\0after", 12)), "before"},
        clip_case{"invalid_bytes_replaced", text("a\xff"), "a\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
