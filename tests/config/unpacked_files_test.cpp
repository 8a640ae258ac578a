/*
 * Checks that unpacked_files gives the same answers as serve_asset on the same table, whether or
 * not unpack_all has run. It also checks that an unpacked file is shared between requests, that
 * requests may run while another thread unpacks, and that a request with no file and no page gives
 * a null pointer.
 */
#include "config/unpacked_files.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "page_files.hpp"

namespace {

using corvane::serve_asset;
using corvane::unpacked_files;
using corvane::testing_support::brotli_compress;
using corvane::testing_support::page_files;

// The view points into the body, so the body must outlive it.
std::string_view text_of(const std::vector<uint8_t>& body) {
  return {reinterpret_cast<const char*>(body.data()), body.size()};
}

class unpacking : public testing::Test {
 protected:
  // The damaged "/guide" stream lacks its last byte, so its request must move on to "/guide.html".
  unpacking() {
    auto damaged = brotli_compress("lost");
    damaged.resize(damaged.size() - 1);
    files_.add("/index.html", "<!doctype html><title>island</title>")
        .add("/assets/index-Ab_1.js", "export const a = 1;")
        .add("/fonts/a b.woff2", "wOF2 font")
        .add("/docs/index.html", "docs")
        .add_stream("/guide", damaged)
        .add("/guide.html", "guide page")
        // A key that is itself an escape: its request decodes to another name.
        .add("/odd%41.txt", "odd")
        .add("/oddA.txt", "decoded")
        .add("/big", std::string(2048, 'b'));
  }
  page_files files_;
};

// Whatever has been unpacked, every request gets exactly what the table serves.
TEST_F(unpacking, answers_every_request_as_the_table_does_before_and_after) {
  const auto table = files_.table(1024);
  // "%41" is the escape for A, so "/odd%41.txt" names "/oddA.txt", although a key is spelled just
  // like the request. "/big" is over the cap of 1024 and gets the page.
  const std::string_view requests[] = {
      "/index.html", "", "/", "/assets/index-Ab_1.js", "/assets/index-Ab_1.js?v=2", "/fonts/a b.woff2",
      "/fonts/a%20b.woff2", "/docs", "/guide", "/odd%41.txt", "/big", "/settings", "/a%"};
  unpacked_files files(table);
  // Round 0 asks before unpack_all has run, and round 1 asks after it.
  for (int round = 0; round < 2; ++round) {
    for (auto request : requests) {
      const auto expected = serve_asset(table, request);
      const auto served = files.serve(request);
      ASSERT_TRUE(expected && served) << request;
      EXPECT_EQ(text_of(served->body), text_of(expected->body)) << request << " round " << round;
      EXPECT_EQ(served->media_type, expected->media_type) << request << " round " << round;
    }
    files.unpack_all();
  }
}

// Kept for the app's life: handed out as it is, holding no more memory than its own bytes.
TEST_F(unpacking, an_unpacked_file_is_handed_out_without_decoding_again) {
  unpacked_files files(files_.table(1024));
  files.unpack_all();
  const auto first = files.serve("/assets/index-Ab_1.js");
  // Compares the pointers, not the contents: both requests must get the same object.
  EXPECT_EQ(first, files.serve("/assets/index-Ab_1.js"));
  EXPECT_EQ(text_of(first->body), "export const a = 1;");
  EXPECT_EQ(first->body.capacity(), first->body.size());
}

// Scheduling decides whether a request comes before, during or after the unpacking; the body must
// be whole in each case.
TEST_F(unpacking, requests_while_unpacking_on_another_thread_get_whole_files) {
  unpacked_files files(files_.table(1024));
  std::thread unpacker([&files] { files.unpack_all(); });
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&files] {
      for (int n = 0; n < 200; ++n) {
        auto served = files.serve("/fonts/a b.woff2");
        // A failed ASSERT returns from the lambda, so it ends this reader and not the whole test.
        ASSERT_TRUE(served);
        ASSERT_EQ(text_of(served->body), "wOF2 font");
      }
    });
  // The threads hold files by reference, so all are joined before it goes out of scope.
  unpacker.join();
  for (auto& reader : readers) reader.join();
}

// Unpacking an empty table must do no harm.
TEST(unpacking_without_the_page, serves_nothing_for_a_missing_page) {
  page_files none;
  unpacked_files files(none.table());
  files.unpack_all();
  EXPECT_EQ(files.serve("/"), nullptr);
}

}  // namespace
