#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_store.hpp"

namespace {

namespace fs = std::filesystem;
using corvane::file_store;

// A fresh folder per test, removed with everything in it.
class file_store_test : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = testing::TempDir() + "corvane-store-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static void put(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
  }
  static std::string get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The names in the folder: a temporary file left behind shows up here.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) out.insert(entry.path().filename());
    return out;
  }
  static std::string loaded(file_store& store) {
    auto text = store.load();
    if (!text) return "error: " + text.error();
    return text->value_or("(none)");
  }

  fs::path dir_;
};

TEST_F(file_store_test, round_trip_through_a_fresh_store) {
  const fs::path path = dir_ / "todos.json";
  file_store first(path);
  EXPECT_EQ(loaded(first), "(none)");
  const std::string bytes("[\"하나\"]\0\xFF\n", 13);
  ASSERT_TRUE(first.save(bytes).has_value());
  ASSERT_TRUE(first.save("").has_value());  // empty is a file, not no file
  EXPECT_EQ(loaded(first), "");
  ASSERT_TRUE(first.save(bytes).has_value());

  file_store second(path);
  EXPECT_EQ(loaded(second), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(names(), std::set<std::string>{"todos.json"});
}

// A store name as long as a name can be still leaves room for the temporary file and for the
// set-aside copy; both are cut to fit, on a character boundary.
TEST_F(file_store_test, a_name_as_long_as_the_system_allows) {
  std::string name;
  for (int i = 0; i < 83; ++i) name += "가";
  name += "x.json";  // 255 bytes: the most a name can hold
  ASSERT_EQ(name.size(), size_t(NAME_MAX));
  const fs::path path = dir_ / name;
  put(path, "garbage");
  file_store store(path);
  EXPECT_EQ(loaded(store), "garbage");
  store.set_aside();
  const auto saved = store.save("{}");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(get(path), "{}");
  const auto left = names();
  ASSERT_EQ(left.size(), 2u);
  for (const auto& n : left) {
    if (n == name) continue;
    EXPECT_TRUE(n.ends_with(".bad")) << n;
    EXPECT_EQ(get(dir_ / n), "garbage");
  }
}

// A file that is there but cannot be used is moved aside by the first save, and only once.
TEST_F(file_store_test, an_unusable_file_is_set_aside_by_the_first_save) {
  struct row {
    const char* label;
    void (*make)(const fs::path&);
    bool (*kept)(const fs::path& bad);  // whether the set-aside copy is the one made
    bool parser_refuses;  // load succeeds, but the caller's parser refuses the text
  };
  const row rows[] = {
      {"folder_in_its_place",
       [](const fs::path& p) {
         fs::create_directory(p);
         put(p / "inside", "kept");
       },
       [](const fs::path& bad) { return get(bad / "inside") == "kept"; }, false},
      // Read without waiting for a writer that never comes.
      {"pipe_in_its_place", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path& bad) { return fs::is_fifo(bad); }, false},
      {"over_the_limit", [](const fs::path& p) { put(p, std::string(2000, 'x')); },
       [](const fs::path& bad) { return get(bad) == std::string(2000, 'x'); }, false},
      {"parser_refuses_the_bytes", [](const fs::path& p) { put(p, "{not json"); },
       [](const fs::path& bad) { return get(bad) == "{not json"; }, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    const fs::path path = dir_ / r.label;
    r.make(path);
    file_store store(path, 1000);
    const auto first = store.load();
    if (r.parser_refuses) {
      ASSERT_TRUE(first.has_value());
      store.set_aside();
    } else {
      ASSERT_FALSE(first.has_value());
      EXPECT_NE(first.error().find(path.string()), std::string::npos) << first.error();
    }
    ASSERT_TRUE(store.save("one").has_value());
    ASSERT_TRUE(store.save("two").has_value());
    EXPECT_EQ(loaded(store), "two");
    EXPECT_TRUE(r.kept(path.string() + ".bad"));
    EXPECT_FALSE(fs::exists(path.string() + ".bad.1")) << "set aside twice";
  }
  EXPECT_EQ(names().size(), 8u);  // each store file and its one .bad
}

// An earlier .bad is somebody's data too: a second one takes the next number.
TEST_F(file_store_test, an_earlier_bad_copy_is_kept) {
  const fs::path path = dir_ / "ledger.json";
  put(path.string() + ".bad", "first loss");
  put(path.string() + ".bad.1", "second loss");
  put(path, "third loss");
  file_store store(path);
  ASSERT_TRUE(store.load().has_value());
  store.set_aside();
  ASSERT_TRUE(store.save("fresh").has_value());
  EXPECT_EQ(get(path.string() + ".bad"), "first loss");
  EXPECT_EQ(get(path.string() + ".bad.1"), "second loss");
  EXPECT_EQ(get(path.string() + ".bad.2"), "third loss");
  EXPECT_EQ(get(path), "fresh");
}

// Saves racing from several threads, while another thread loads: every load and the file at
// the end are one whole version, and no temporary file is left.
TEST_F(file_store_test, racing_saves_leave_one_whole_version) {
  const fs::path path = dir_ / "reminders.json";
  file_store store(path);
  constexpr int writers = 6, saves_each = 20;
  const auto version = [](int writer, int n) {
    return std::to_string(writer) + ":" + std::to_string(n) + ":" +
           std::string(20'000 + 997 * writer + 31 * n, char('a' + writer));
  };
  const auto whole = [&](const std::string& text) {
    const auto first = text.find(':'), second = text.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    return text == version(std::stoi(text.substr(0, first)),
                           std::stoi(text.substr(first + 1, second - first - 1)));
  };
  ASSERT_TRUE(store.save(version(0, 0)).has_value());

  std::atomic<bool> done = false;
  std::atomic<int> loads = 0, broken = 0;
  std::thread reader([&] {
    while (!done) {
      const auto text = store.load();
      if (!text || !*text || !whole(**text)) ++broken;
      ++loads;
    }
  });
  std::vector<std::thread> threads;
  std::atomic<int> failed = 0;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&, w] {
      for (int n = 1; n <= saves_each; ++n)
        if (!store.save(version(w, n))) ++failed;
    });
  for (auto& t : threads) t.join();
  done = true;
  reader.join();

  EXPECT_EQ(failed, 0);
  EXPECT_EQ(broken, 0) << "of " << loads << " loads";
  EXPECT_TRUE(whole(get(path)));
  EXPECT_EQ(names(), std::set<std::string>{"reminders.json"});
}

// Saves that fail part way: the old file is left as it was, with no temporary file beside it.
TEST_F(file_store_test, a_failed_save_leaves_the_old_file_alone) {
  put(dir_ / "plain", "a file, not a folder");
  fs::create_directory(dir_ / "folder.json");
  put(dir_ / "folder.json" / "inside", "kept");
  struct row {
    const char* label;
    fs::path path;
  };
  const row rows[] = {
      // Root may write anywhere, so an unwritable folder is a file where the folder should be.
      {"parent_is_a_file", dir_ / "plain" / "store.json"},
      {"missing_folder", dir_ / "nowhere" / "store.json"},
      // Written and synced, then the rename fails: a folder is in the way, and this store
      // never loaded the file, so it does not know to set it aside.
      {"rename_refused", dir_ / "folder.json"},
  };
  for (const auto& r : rows) {
    file_store store(r.path);
    const auto saved = store.save("new bytes");
    ASSERT_FALSE(saved.has_value()) << r.label;
    EXPECT_NE(saved.error().find(r.path.string()), std::string::npos) << saved.error();
  }
  EXPECT_EQ(get(dir_ / "plain"), "a file, not a folder");
  EXPECT_EQ(get(dir_ / "folder.json" / "inside"), "kept");
  EXPECT_EQ(names(), (std::set<std::string>{"plain", "folder.json"}));
}

// The write itself fails half way (the file size limit stands in for a full disk), in a child
// process so the limit touches nothing else.
TEST_F(file_store_test, a_write_cut_short_leaves_the_old_file_alone) {
  const fs::path path = dir_ / "todos.json";
  put(path, "old bytes");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{4096, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(3);
    file_store store(path);
    const auto saved = store.save(std::string(100'000, 'n'));
    ::_exit(saved ? 1 : saved.error().find(path.string()) == std::string::npos ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save claimed success, 2: its error names no path";
  EXPECT_EQ(get(path), "old bytes");
  EXPECT_EQ(names(), std::set<std::string>{"todos.json"});
}

// A kill mid-save leaves the temporary file; the next start sweeps those of this store whose
// writer has ended, and nothing else.
TEST_F(file_store_test, temporaries_of_ended_writers_are_swept) {
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const auto temp = [](const std::string& store, pid_t pid, int n) {
    return "." + store + "." + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
  };
  // A store name as long as names go: its temporaries carry only as much of it as fits.
  const std::string name(NAME_MAX - 2, 'n');
  const std::string long_temp = "." + name.substr(0, NAME_MAX - temp("", ended, 3).size()) + "." +
                                std::to_string(ended) + "-3.tmp";
  ASSERT_EQ(long_temp.size(), size_t(NAME_MAX));
  const std::set<std::string> gone = {temp("todos.json", ended, 0), temp("todos.json", ended, 41), long_temp};
  const std::set<std::string> kept = {"todos.json", temp("todos.json", ::getppid(), 2), temp("reminders.json", ended, 0),
                                      temp("todos.json", ended, 0) + "x", ".todos.json." + std::to_string(ended) + ".tmp",
                                      "todos.json.bad"};
  for (const auto& each : gone) put(dir_ / each, "partial");
  for (const auto& each : kept) put(dir_ / each, "kept");
  EXPECT_EQ(file_store(dir_ / "todos.json").sweep_temporaries(), 2);
  EXPECT_EQ(file_store(dir_ / name).sweep_temporaries(), 1);
  EXPECT_EQ(names(), kept);
}

TEST_F(file_store_test, refusals_touch_nothing) {
  const fs::path path = dir_ / "big.json";
  put(path, "old");
  file_store store(path, 1000);
  const auto saved = store.save(std::string(1001, 'x'));
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find(path.string()), std::string::npos) << saved.error();
  EXPECT_EQ(get(path), "old");

  const fs::path with_nul = dir_.string() + std::string("/a\0b.json", 9);
  for (const fs::path& refused : {with_nul, dir_ / "" /* no file name */}) {
    file_store bad(refused);
    EXPECT_FALSE(bad.load().has_value()) << refused;
    EXPECT_FALSE(bad.save("x").has_value()) << refused;
  }
  EXPECT_EQ(names(), std::set<std::string>{"big.json"});
}

}  // namespace
