#include "base/event_names.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The page subscribes by name; a name spelt differently on either side is an event nobody sees.
TEST(event_names, are_exactly_the_ones_the_page_listens_for) {
  std::ifstream file(CORVANE_SOURCE_DIR "/ui/src/events.js");
  ASSERT_TRUE(file) << "ui/src/events.js";
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();

  std::set<std::string> page;
  const std::regex listen(R"re(listen\("(corvane://[^"]+)")re");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), listen); it != std::sregex_iterator(); ++it)
    page.insert((*it)[1].str());

  const std::set<std::string> ours(corvane::event_names::all.begin(), corvane::event_names::all.end());
  EXPECT_EQ(ours.size(), corvane::event_names::all.size()) << "a name is listed twice";
  EXPECT_EQ(page, ours);
}

}  // namespace
