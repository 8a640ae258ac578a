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
        redact_case{"key_on_its_own_line", "one\nsk-ant-q\n\ntwo", "one\nsk-ant-***\n\ntwo"},
        // A key wrapped by a terminal or a JSON writer: the rest after the break is key too.
        redact_case{"rest_after_line_feed", "sk-ant-api03-abc\ndef ok", "sk-ant-*** ok"},
        redact_case{"rest_after_crlf_twice", "sk-ant-ab\r\ncd\r\nef.", "sk-ant-***."},
        redact_case{"rest_after_escaped_line_feed", "\"sk-ant-abc\\ndef\"", "\"sk-ant-***\""},
        redact_case{"break_right_after_prefix", "sk-ant-\nabc x", "sk-ant-*** x"},
        redact_case{"break_inside_prefix", "sk-a\nnt-abc x", "sk-ant-*** x"},
        redact_case{"crlf_inside_prefix", "s\r\nk-ant-abc x", "sk-ant-*** x"},
        redact_case{"prefix_cut_then_not_a_key", "sk-\nantler", "sk-\nantler"},
        redact_case{"json_escaped_dashes", "{\"k\":\"sk\\u002dant\\u002Dabc\\u002dxyz\"}", "{\"k\":\"sk-ant-***\"}"},
        redact_case{"url_encoded_dashes", "?key=sk%2Dant%2dapi03%2Dabc&x=1", "?key=sk-ant-***&x=1"},
        redact_case{"bearer_token", "Authorization: Bearer abcdefghijklmnop.qrs/t+u= end",
                    "Authorization: Bearer *** end"},
        redact_case{"bearer_any_case_and_tab", "bearer\tABCDEFGHIJKLMNOPQ", "bearer\t***"},
        redact_case{"bearer_in_a_sentence", "the bearer of bad news", "the bearer of bad news"},
        redact_case{"bearer_inside_a_word", "xBearer abcdefghijklmnopq", "xBearer abcdefghijklmnopq"},
        redact_case{"jwt", "token=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl; next",
                    "token=eyJ***; next"},
        redact_case{"unsigned_jwt", "eyJhbGciOiJub25lIn0.eyJhIjoxfQ. done", "eyJ*** done"},
        redact_case{"eyj_without_parts", "eyJust one.", "eyJust one."},
        redact_case{"token_after_unfinished_heads", "eyJeyJ.abc eyJeyJa.b.c!", "eyJeyJ.abc eyJ***!"},
        redact_case{"api_key_header", "X-Api-Key: abc123secret\r\nHost: x", "X-Api-Key: ***\r\nHost: x"},
        redact_case{"api_key_json_member", "{\"x-api-key\": \"s3cr3t\", \"a\": 1}", "{\"x-api-key\": \"***\", \"a\": 1}"},
        redact_case{"api_key_header_named_only", "send the x-api-key header", "send the x-api-key header"},
        // A break with indentation, or a lone carriage return, does not end a key either.
        redact_case{"rest_after_indented_line", "sk-ant-api03-abc\n    def ok", "sk-ant-*** ok"},
        redact_case{"rest_after_lone_carriage_return", "sk-ant-abc\rdef ok", "sk-ant-*** ok"},
        redact_case{"rest_after_escaped_carriage_return", "\"sk-ant-abc\\rdef\"", "\"sk-ant-***\""},
        redact_case{"indented_break_inside_prefix", "sk-a\n  nt-abc x", "sk-ant-*** x"},
        redact_case{"indented_line_after_a_key_is_no_key", "sk-ant-abc\n  } done", "sk-ant-***\n  } done"},
        // Another vendor's keys, which Codex's error output carries.
        redact_case{"project_key", "Incorrect API key provided: sk-proj-" + key33 + key33 + ". See",
                    "Incorrect API key provided: sk-***. See"},
        redact_case{"plain_other_key", "OPENAI_API_KEY=sk-" + key33 + "\n", "OPENAI_API_KEY=sk-***\n"},
        redact_case{"other_key_cut_by_indented_line", "\"sk-proj-" + key33 + "\n   " + key33 + "\" x",
                    "\"sk-***\" x"},
        redact_case{"short_sk_word", "a sk-short and risk-free plan", "a sk-short and risk-free plan"},
        redact_case{"sk_inside_a_word", "task-" + key33, "task-" + key33},
        // Tokens handed over in the environment or a query.
        redact_case{"auth_token_variable", "ANTHROPIC_AUTH_TOKEN=abc.DEF-123_x next", "ANTHROPIC_AUTH_TOKEN=*** next"},
        redact_case{"oauth_token_json_member", "{\"CLAUDE_CODE_OAUTH_TOKEN\": \"xyz\"}",
                    "{\"CLAUDE_CODE_OAUTH_TOKEN\": \"***\"}"},
        redact_case{"access_token_parameter", "/cb?access_token=q1w2e3&state=9", "/cb?access_token=***&state=9"},
        redact_case{"token_variable_named_only", "set ANTHROPIC_AUTH_TOKEN first", "set ANTHROPIC_AUTH_TOKEN first"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
