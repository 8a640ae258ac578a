// The API key in a real Secret Service (gnome-keyring on a private bus, tests/support/with-keyring),
// and the key commands' answer when there is no Secret Service at all.
#include <gtest/gtest.h>

#include "agent/key_store.hpp"
#include "platform/secret_store.hpp"

namespace corvane {
namespace {

std::string key(char fill) { return "sk-ant-" + std::string(40, fill); }

TEST(Keyring, StoresReplacesReadsAndClearsOneEntry) {
  auto store = platform::keyring_secret("kr.corvane.app", "anthropic", "Corvane API key");
  clear_api_key(*store);
  EXPECT_EQ(read_api_key(*store), std::nullopt);
  ASSERT_TRUE(save_api_key(*store, " " + key('a') + " "));
  ASSERT_TRUE(save_api_key(*store, key('b')));
  EXPECT_EQ(read_api_key(*store), key('b'));
  // Another user name under the same service is another entry.
  auto other = platform::keyring_secret("kr.corvane.app", "someone", "other");
  EXPECT_EQ(read_api_key(*other), std::nullopt);
  clear_api_key(*store);
  EXPECT_EQ(read_api_key(*store), std::nullopt);
  clear_api_key(*store);  // nothing stored: still quiet
}

TEST(Keyring, AStoredTextOfAnotherShapeReadsAsNoKeyAndStays) {
  auto store = platform::keyring_secret("kr.corvane.app", "anthropic", "Corvane API key");
  ASSERT_TRUE(store->store("written by another tool"));
  EXPECT_EQ(read_api_key(*store), std::nullopt);
  EXPECT_EQ(store->lookup().value(), "written by another tool");
  clear_api_key(*store);
}

TEST(NoKeyring, StoringFailsWithTheCouldNotSaveTextAndReadingFindsNothing) {
  auto store = platform::keyring_secret("kr.corvane.app", "anthropic", "Corvane API key");
  auto saved = save_api_key(*store, key('c'));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("키를 저장하지 못했어요: ")) << saved.error();
  EXPECT_EQ(read_api_key(*store), std::nullopt);
  clear_api_key(*store);
}

}  // namespace
}  // namespace corvane
