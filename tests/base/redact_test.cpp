#include <gtest/gtest.h>

#include "base/redact.hpp"

namespace {

struct redact_case {
  const char* name;
  std::string input;
  std::string expected;
};

const std::string key33 = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456";  // 33 key characters
const std::string rest = "Zx9Qw8Er7Ty6Ui5Op4As3Df2Gh1JkLmNbVcXz-AA";  // a key's second half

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
        redact_case{"rest_after_line_feed", "sk-ant-api03-abc\n" + key33 + " ok", "sk-ant-*** ok"},
        redact_case{"rest_after_crlf_twice", "sk-ant-ab\r\n" + key33 + "\r\n" + key33 + ".", "sk-ant-***."},
        redact_case{"rest_after_escaped_line_feed", "\"sk-ant-abc\\n" + key33 + "\"", "\"sk-ant-***\""},
        redact_case{"break_right_after_prefix", "sk-ant-\n" + key33 + " x", "sk-ant-*** x"},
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
        redact_case{"token_after_unfinished_heads", "eyJeyJ.abc eyJeyJhbGciOiJub25lIn0.b.c!", "eyJeyJ.abc eyJ***!"},
        redact_case{"eyj_file_name", "open eyJ.config.json now", "open eyJ.config.json now"},
        redact_case{"eyj_short_head", "eyJabc.def.json", "eyJabc.def.json"},
        redact_case{"api_key_header", "X-Api-Key: " + key33 + "\r\nHost: x", "X-Api-Key: ***\r\nHost: x"},
        redact_case{"api_key_json_member", "{\"x-api-key\": \"" + key33 + "\", \"a\": 1}",
                    "{\"x-api-key\": \"***\", \"a\": 1}"},
        redact_case{"api_key_header_named_only", "send the x-api-key header", "send the x-api-key header"},
        // A break with indentation, or a lone carriage return, does not end a key either.
        redact_case{"rest_after_indented_line", "sk-ant-api03-abc\n    " + key33 + " ok", "sk-ant-*** ok"},
        redact_case{"rest_after_lone_carriage_return", "sk-ant-abc\r" + key33 + " ok", "sk-ant-*** ok"},
        redact_case{"rest_after_escaped_carriage_return", "\"sk-ant-abc\\r" + key33 + "\"", "\"sk-ant-***\""},
        redact_case{"rest_in_lower_case_and_digits", "sk-ant-abc\nq1w2e3r4t5y6u7i8o9 ok", "sk-ant-*** ok"},
        // A key at a line's end: the break and the next line are the text's own.
        redact_case{"next_line_after_a_key", "key sk-ant-api03-" + key33 + "\nPlease rotate it",
                    "key sk-ant-***\nPlease rotate it"},
        redact_case{"next_line_with_a_number", "value sk-ant-api03-" + key33 + "\nRetry in 5s",
                    "value sk-ant-***\nRetry in 5s"},
        redact_case{"next_line_after_other_key", "sk-proj-" + key33 + "\nsecond line stays", "sk-***\nsecond line stays"},
        redact_case{"next_line_after_crlf", "sk-ant-abc\r\nRetry later", "sk-ant-***\r\nRetry later"},
        redact_case{"next_line_after_escaped_break", "\"sk-ant-abc\\nPlease rotate\"", "\"sk-ant-***\\nPlease rotate\""},
        redact_case{"next_line_indented_word", "sk-ant-abc\n    def ok", "sk-ant-***\n    def ok"},
        redact_case{"next_line_after_bare_prefix", "sk-ant-\nabc x", "sk-ant-***\nabc x"},
        redact_case{"next_line_long_name", "sk-ant-abc\nCLAUDE_CODE_OAUTH_TOKEN_FILE x",
                    "sk-ant-***\nCLAUDE_CODE_OAUTH_TOKEN_FILE x"},
        redact_case{"next_line_long_word", "sk-ant-abc\ninternationalization", "sk-ant-***\ninternationalization"},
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
        redact_case{"auth_token_variable", "ANTHROPIC_AUTH_TOKEN=abc.DEF-123_x.0123456789 next",
                    "ANTHROPIC_AUTH_TOKEN=*** next"},
        redact_case{"oauth_token_json_member", "{\"CLAUDE_CODE_OAUTH_TOKEN\": \"" + key33 + "\"}",
                    "{\"CLAUDE_CODE_OAUTH_TOKEN\": \"***\"}"},
        redact_case{"access_token_parameter", "/cb?access_token=ya29.a0Af1q2w3e4r5t6y&state=9",
                    "/cb?access_token=***&state=9"},
        redact_case{"token_argument_in_code", "login(auth_token=" + key33 + ")", "login(auth_token=***)"},
        redact_case{"token_variable_named_only", "set ANTHROPIC_AUTH_TOKEN first", "set ANTHROPIC_AUTH_TOKEN first"},
        // Code and settings that only name a secret: what follows the name is no secret.
        redact_case{"token_compared", "if (auth_token == nullptr)", "if (auth_token == nullptr)"},
        redact_case{"token_compared_strictly", "if (next_token === undefined) {", "if (next_token === undefined) {"},
        redact_case{"token_count", "max_token=512", "max_token=512"},
        redact_case{"token_long_number", "max_token=12345678901234567890", "max_token=12345678901234567890"},
        redact_case{"token_null", "{\"next_token\": null}", "{\"next_token\": null}"},
        redact_case{"token_empty", "{\"access_token\": \"\"}\nAUTH_TOKEN=\n", "{\"access_token\": \"\"}\nAUTH_TOKEN=\n"},
        redact_case{"token_comment", "AUTH_TOKEN= # fill in", "AUTH_TOKEN= # fill in"},
        redact_case{"token_placeholder", "api_token=your-api-token-here", "api_token=your-api-token-here"},
        redact_case{"token_variable_reference", "ANTHROPIC_AUTH_TOKEN=${TOKEN}", "ANTHROPIC_AUTH_TOKEN=${TOKEN}"},
        redact_case{"token_plain_variable_reference", "ANTHROPIC_AUTH_TOKEN=$ANTHROPIC_API_KEY",
                    "ANTHROPIC_AUTH_TOKEN=$ANTHROPIC_API_KEY"},
        redact_case{"api_key_variable_reference", "x-api-key: $ANTHROPIC_API_KEY", "x-api-key: $ANTHROPIC_API_KEY"},
        redact_case{"api_key_short_word", "x-api-key: required", "x-api-key: required"},
        // Code that names a token: a call, a member or a name made of words is no secret's value,
        // while a value of random letters still is.
        redact_case{"token_from_a_constructor", "cancel_token = CancellationToken()", "cancel_token = CancellationToken()"},
        redact_case{"token_from_the_environment", "const api_token = process.env.API_TOKEN;",
                    "const api_token = process.env.API_TOKEN;"},
        redact_case{"token_from_a_method", "access_token = tokenProvider.getAccessToken()",
                    "access_token = tokenProvider.getAccessToken()"},
        redact_case{"token_from_a_call_with_digits", "auth_token = getTok3nV2FromVault2024 (scope)",
                    "auth_token = getTok3nV2FromVault2024 (scope)"},
        redact_case{"token_named_by_words", "refresh_token: OAuthRefreshTokenFactory,", "refresh_token: OAuthRefreshTokenFactory,"},
        redact_case{"token_of_random_letters", "auth_token=QmxhaGJsYWhibGFoYmxhaA end", "auth_token=*** end"},
        redact_case{"token_chain_of_names", "a_token=b_token=c_token=done", "a_token=b_token=c_token=done"},
        redact_case{"token_chain_ending_in_a_secret", "a_token=b_token=" + key33, "a_token=***"},
        // Another vendor's key is masked in a key's shape only, not every "sk-" name.
        redact_case{"sk_pod_name", "pod sk-payments-worker-7d9f8c6b5-x2x4z restarted",
                    "pod sk-payments-worker-7d9f8c6b5-x2x4z restarted"},
        redact_case{"sk_long_words", "sk-payments-reconciliation-worker-service", "sk-payments-reconciliation-worker-service"},
        redact_case{"sk_lower_case_hex_key", "key sk-3f9a7c2e1b8d4f6a0c5e9b2d7a1f3c8e ok", "key sk-*** ok"},
        redact_case{"sk_chain_then_key", "sk-sk-sk-sk-sk-sk-" + key33 + " ok", "sk-*** ok"},
        // A key cut by a line with only its last few characters after the break shows none of them.
        redact_case{"short_rest_after_a_break", "sk-ant-api03-" + key33 + "\nx7Qz9", "sk-ant-***"},
        redact_case{"short_rest_indented_in_json", "\"sk-ant-api03-" + key33 + "\n    Ab12\" next", "\"sk-ant-***\" next"},
        redact_case{"last_capitals_after_a_break", "\"sk-ant-api03-" + key33 + "\nAA\"", "\"sk-ant-***\""},
        redact_case{"last_digits_after_a_break", "sk-ant-api03-" + key33 + "\r\n0123", "sk-ant-***"},
        redact_case{"word_alone_after_a_key", "sk-ant-api03-" + key33 + "\nok", "sk-ant-***\nok"},
        redact_case{"number_in_a_line_after_a_key", "sk-ant-api03-" + key33 + "\n42 left", "sk-ant-***\n42 left"},
        redact_case{"short_rest_of_other_key", "sk-proj-" + key33 + "\r\nq1W2AA end", "sk-*** end"},
        // A short word alone on the next line is the text's, a key's last capitals are not.
        redact_case{"capital_word_alone_after_a_key", "sk-ant-api03-" + key33 + "\nOK\nnext", "sk-ant-***\nOK\nnext"},
        redact_case{"capitalised_word_alone_after_a_key", "\"sk-ant-api03-" + key33 + "\nOk\"", "\"sk-ant-***\nOk\""},
        redact_case{"capital_words_alone_after_a_key", "sk-ant-api03-" + key33 + "\r\nDONE", "sk-ant-***\r\nDONE"},
        redact_case{"key_end_alone_after_a_key", "sk-ant-api03-" + key33 + "\nQAA", "sk-ant-***"},
        // A key cut over two lines with a marker before its second half: quoting, a comment, a
        // shell line going on, a concatenation in code.
        redact_case{"rest_after_mail_quoting", "> key: sk-ant-api03-" + key33 + "\n> " + rest + "\n> thanks",
                    "> key: sk-ant-***\n> thanks"},
        redact_case{"rest_after_nested_quoting", "> > sk-ant-api03-" + key33 + "\n> > " + rest, "> > sk-ant-***"},
        redact_case{"rest_after_hash_comment", "# sk-ant-api03-" + key33 + "\n#   " + rest + "\nrun()",
                    "# sk-ant-***\nrun()"},
        redact_case{"rest_after_slash_comment", "  // sk-ant-api03-" + key33 + "\n  // " + rest + " old", "  // sk-ant-*** old"},
        redact_case{"rest_after_shell_continuation", "export ANTHROPIC_API_KEY=sk-ant-api03-" + key33 + "\\\n" + rest + "\n",
                    "export ANTHROPIC_API_KEY=sk-ant-***\n"},
        redact_case{"rest_after_concatenation", "key = \"sk-ant-api03-" + key33 + "\" +\n    \"" + rest + "\";",
                    "key = \"sk-ant-***\";"},
        redact_case{"rest_after_concatenation_on_its_line", "k = 'sk-ant-api03-" + key33 + "'\r\n  + '" + rest + "'",
                    "k = 'sk-ant-***'"},
        redact_case{"other_key_rest_after_quoting", "> sk-proj-" + key33 + "\n> " + rest, "> sk-***"},
        redact_case{"quoted_words_after_a_key", "> sk-ant-api03-" + key33 + "\n> Please rotate it",
                    "> sk-ant-***\n> Please rotate it"},
        redact_case{"commented_word_after_a_key", "# sk-ant-api03-" + key33 + "\n# OK", "# sk-ant-***\n# OK"},
        redact_case{"next_string_is_no_rest", "[\"sk-ant-api03-" + key33 + "\",\n \"" + rest + "\"]",
                    "[\"sk-ant-***\",\n \"" + rest + "\"]"},
        // Type names with digits after a secret's name are code; random letters and digits, or
        // capitals and digits, are still a secret.
        redact_case{"token_type_with_a_digit", "access_token: OAuth2AccessTokenResponseClient",
                    "access_token: OAuth2AccessTokenResponseClient"},
        redact_case{"token_type_after_a_digit", "refresh_token = S3TokenRefresherFactory;", "refresh_token = S3TokenRefresherFactory;"},
        redact_case{"token_type_with_digits", "{\"id_token\": \"Sha256TokenHasher\"}", "{\"id_token\": \"Sha256TokenHasher\"}"},
        redact_case{"token_of_letters_and_digits", "auth_token=Ab3dEf7hIj1lMn5pQr end", "auth_token=*** end"},
        redact_case{"token_of_capitals_and_digits", "access_token: AKIAIOSFODNN7EXAMPLE", "access_token: ***"},
        redact_case{"token_of_hex_words", "auth_token=deadbeef1234cafe5678", "auth_token=***"},
        redact_case{"token_with_long_digit_runs", "auth_token=Token12345678Value", "auth_token=***"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
