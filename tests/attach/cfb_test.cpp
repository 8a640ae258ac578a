// The Compound File Binary reader under the HWP reader, on containers libgsf writes: both
// sector sizes, small and large streams, an allocation table too large for the header, and
// damage that must end in a refusal, never in a loop.
#include <gtest/gtest.h>

#include "attach/cfb.hpp"
#include "tests/attach/fixtures.hpp"

namespace {

using corvane::attach::compound_file;
using corvane::testing::make_cfb;

std::string pattern(size_t size, char seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = char(seed + i * 7 + i / 251);
  return out;
}

uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

TEST(compound_file, reads_the_streams_of_both_versions) {
  const std::map<std::string, std::string> streams = {
      {"FileHeader", pattern(256, 'h')},              // in the mini stream
      {"BodyText/Section0", pattern(4096, 's')},      // just at the mini stream's cutoff
      {"BodyText/Section1", ""},
      {"BodyText/Section2", pattern(4095, 't')},
      {"Big", pattern(300'000, 'b')}};
  for (const unsigned sector : {512u, 4096u}) {
    const std::string bytes = make_cfb(streams, sector);
    const auto file = compound_file::open(bytes);
    ASSERT_TRUE(file) << sector;
    for (const auto& [path, data] : streams) {
      const auto slash = path.find('/');
      const auto at = slash == std::string::npos ? file->find({path})
                                                 : file->find({path.substr(0, slash), path.substr(slash + 1)});
      ASSERT_TRUE(at) << path << " in " << sector;
      EXPECT_EQ(file->read(*at), data) << path << " in " << sector;
    }
    const auto body = file->find({"BodyText"});
    ASSERT_TRUE(body && file->is_storage(*body));
    EXPECT_EQ(file->children(*body).size(), 3u);
    EXPECT_FALSE(file->find({"BodyText", "Section3"}));
    EXPECT_FALSE(file->read(*body)) << "a storage is no stream";
  }
}

// 512-byte sectors address 128 sectors per table sector: past 109 table sectors (about 7 MB)
// the table continues in a chain of its own.
TEST(compound_file, reads_a_table_that_continues_past_the_header) {
  const std::string big = pattern(9'000'000, 'x');
  const std::string bytes = make_cfb({{"Big", big}});
  ASSERT_GT(le32(bytes, 0x2C), 109u) << "the container needs more table sectors than the header holds";
  const auto file = compound_file::open(bytes);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->read(*file->find({"Big"})) == big);
}

TEST(compound_file, damage_ends_in_a_refusal_not_a_loop) {
  const std::string good = make_cfb({{"FileHeader", pattern(100, 'h')}, {"Big", pattern(20'000, 'b')}});
  const size_t directory = (le32(good, 0x30) + 1) * 512;
  const size_t table = (le32(good, 0x4C) + 1) * 512;
  const auto file = compound_file::open(good);
  ASSERT_TRUE(file);
  const uint32_t big = *file->find({"Big"});
  const uint32_t big_start = le32(good, directory + big * 128 + 116);

  EXPECT_FALSE(compound_file::open(good.substr(0, 600))) << "cut short";
  EXPECT_FALSE(compound_file::open(std::string(4096, '\0'))) << "no signature";

  std::string looped_tree = good;
  put32(looped_tree, directory + big * 128 + 68, big);  // its own left sibling
  put32(looped_tree, directory + big * 128 + 72, 0);     // the root as a sibling
  const auto tree = compound_file::open(looped_tree);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->children(compound_file::root).contains("Big"));

  // A chain that loops on itself is bounded by the stream's size; one that leaves the table
  // is refused.
  std::string looped_chain = good;
  put32(looped_chain, table + 4 * big_start, big_start);
  EXPECT_EQ(compound_file::open(looped_chain)->read(big)->size(), 20'000u);
  std::string broken_chain = good;
  put32(broken_chain, table + 4 * big_start, 0x00FFFFFF);
  EXPECT_FALSE(compound_file::open(broken_chain)->read(big)) << "a chain that leaves the table";

  std::string oversized = good;
  put32(oversized, directory + big * 128 + 120, 1u << 30);
  EXPECT_FALSE(compound_file::open(oversized)->read(big)) << "a stream larger than its file";

  std::string looped_directory = good;
  const uint32_t first = le32(good, 0x30);
  put32(looped_directory, table + 4 * first, first);  // the directory's chain loops... on itself
  EXPECT_FALSE(compound_file::open(looped_directory));
}

}  // namespace
