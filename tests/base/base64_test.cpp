#include <gtest/gtest.h>

#include "base/base64.hpp"

TEST(base64, matches_the_rfc_4648_vectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string_view("\xff\xfe\x00", 3), "//4A"}};
  for (auto [in, out] : vectors) {
    EXPECT_EQ(corvane::base64_encode(in), out) << in;
    EXPECT_EQ(corvane::base64_decode(out), std::string(in)) << out;
  }
}

TEST(base64, decoding_refuses_what_is_not_padded_standard_base64) {
  for (std::string_view bad : {"Zg", "Zg=", "Z===", "Zg==Zm8=", "Zm9v\n", "Zm-v", "Zm_v", "Zm 9v", "=Zm8"})
    EXPECT_FALSE(corvane::base64_decode(bad)) << bad;
}
