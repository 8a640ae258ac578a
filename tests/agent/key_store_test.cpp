#include <gtest/gtest.h>

#include "agent/key_store.hpp"
#include "base/lang.hpp"
#include "memory_secret.hpp"

namespace corvane {
namespace {

// A well-shaped key of n bytes.
std::string key_of(std::size_t n) { return "sk-ant-" + std::string(n - 7, 'a'); }

struct shape_row {
  const char* name;
  std::string text;
  bool shaped;
};

class KeyShape : public ::testing::TestWithParam<shape_row> {};

TEST_P(KeyShape, Decides) { EXPECT_EQ(is_api_key_shape(GetParam().text), GetParam().shaped); }

INSTANTIATE_TEST_SUITE_P(
    KeyStore, KeyShape,
    ::testing::Values(shape_row{"forty_bytes", key_of(40), true}, shape_row{"thirty_nine_bytes", key_of(39), false},
                      shape_row{"long", key_of(200), true}, shape_row{"six_bytes", "sk-ant", false},
                      shape_row{"wrong_prefix", "sk-Ant-" + std::string(40, 'a'), false},
                      shape_row{"space_inside", key_of(20) + " " + std::string(19, 'b'), false},
                      shape_row{"tab_inside", key_of(20) + "\t" + std::string(19, 'b'), false},
                      shape_row{"ideographic_space", key_of(20) + "\u3000" + std::string(19, 'b'), false},
                      shape_row{"no_break_space", key_of(40) + "\u00a0", false},
                      // Bytes count, not characters: 7 + 11 three-byte letters is 40 bytes.
                      shape_row{"bytes_not_characters", "sk-ant-" + [] { std::string s; for (int i = 0; i < 11; ++i) s += "한"; return s; }(), true}),
    [](const auto& info) { return std::string(info.param.name); });

class KeyStore : public ::testing::Test {
 protected:
  testing::memory_secret store;
  void TearDown() override { ui_english = false; }
};

TEST_F(KeyStore, TheHintShowsOnlyTheFixedBeginning) { EXPECT_EQ(key_hint(key_of(40)), "sk-ant…"); }

TEST_F(KeyStore, SavingTrimsAndReadingGivesItBack) {
  ASSERT_TRUE(save_api_key(store, "  " + key_of(41) + "\n"));
  EXPECT_EQ(store.value, key_of(41));
  EXPECT_EQ(read_api_key(store), key_of(41));
  ASSERT_TRUE(save_api_key(store, key_of(41)));
  EXPECT_EQ(read_api_key(store), key_of(41));
  clear_api_key(store);
  EXPECT_EQ(read_api_key(store), std::nullopt);
  clear_api_key(store);  // nothing stored: still quiet
}

TEST_F(KeyStore, AMisshapenKeyIsRefusedInThePagesLanguage) {
  EXPECT_EQ(save_api_key(store, "hello").error(), "키 모양이 맞지 않아요 (sk-ant-로 시작해야 해요)");
  ui_english = true;
  EXPECT_EQ(save_api_key(store, "hello").error(), "That doesn't look like a key (it should start with sk-ant-)");
  EXPECT_EQ(store.stores, 0);
}

TEST_F(KeyStore, AKeyringFailureIsReportedWithTheKeyMasked) {
  store.failure = "Cannot store " + key_of(45) + ": no service";
  EXPECT_EQ(save_api_key(store, key_of(45)).error(), "키를 저장하지 못했어요: Cannot store sk-ant-***: no service");
  ui_english = true;
  EXPECT_EQ(save_api_key(store, key_of(45)).error(), "Couldn't save the key: Cannot store sk-ant-***: no service");
  EXPECT_EQ(read_api_key(store), std::nullopt);
}

TEST_F(KeyStore, AStoredTextOfAnotherShapeIsNoKeyAndStays) {
  store.value = "not a key";
  EXPECT_EQ(read_api_key(store), std::nullopt);
  EXPECT_EQ(store.value, "not a key");
}

}  // namespace
}  // namespace corvane
