#include <gtest/gtest.h>

#include "base/redact.hpp"

namespace {

struct redact_case {
  const char* name;
  std::string input;
  std::string expected;
};

const std::string key33 = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456";  // 33 key characters

class redact : public testing::TestWithParam<redact_case> {};

TEST_P(redact, replaces_every_key_and_keeps_the_rest) {
  EXPECT_EQ(corvane::redact_secrets(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    cases, redact,
    testing::Values(
        redact_case{"empty", "", ""},
        redact_case{"no_key", "plain text, sk-an no key", "plain text, sk-an no key"},
        redact_case{"key_then_sentence", "key sk-ant-" + key33 + ". and more", "key sk-ant-***. and more"},
        redact_case{"prefix_at_end", "ends with sk-ant-", "ends with sk-ant-***"},
        redact_case{"dash_underscore_are_key", "sk-ant-a_b-c d", "sk-ant-*** d"},
        redact_case{"non_ascii_ends_key", "sk-ant-abc한글 뒤", "sk-ant-***한글 뒤"},
        redact_case{"two_keys", "a sk-ant-x1 b sk-ant-y2 c", "a sk-ant-*** b sk-ant-*** c"},
        redact_case{"inside_a_word", "xxsk-ant-abc!", "xxsk-ant-***!"},
        redact_case{"already_redacted_gains_three", "sk-ant-***", "sk-ant-******"},
        redact_case{"case_sensitive", "SK-ANT-abc", "SK-ANT-abc"},
        redact_case{"multi_line", "one\nsk-ant-q\ntwo", "one\nsk-ant-***\ntwo"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
