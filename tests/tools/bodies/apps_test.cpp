// The app launcher over a fixture set of application entries whose programs leave a marker
// file behind, read and started for real.
#include "tools/bodies/apps.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "temp_dir.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::temp_dir;
using testing::write_bytes;

struct app_file {
  const char* id;     // file name below the applications folder
  const char* lines;  // after the group line; "EXEC" is replaced by a marker-writing command
};

class apps_fixture : public ::testing::Test {
 protected:
  fs::path user_apps() const { return dir_ / "home/applications"; }
  fs::path system_apps() const { return dir_ / "system/applications"; }
  fs::path marks() const { return dir_ / "marks"; }
  std::vector<fs::path> folders() const { return {user_apps(), system_apps()}; }

  // An entry whose program marks `mark` when it runs.
  void write_app(const fs::path& folder, const char* id, std::string lines, std::string mark = "") {
    if (mark.empty()) mark = fs::path(id).stem().string();
    if (auto at = lines.find("EXEC"); at != std::string::npos)
      lines.replace(at, 4, "Exec=/usr/bin/touch " + (marks() / mark).string());
    write_bytes(folder / id, "[Desktop Entry]\nType=Application\n" + lines + "\n");
  }

  void write_fixture_set() {
    fs::create_directories(marks());
    const app_file system[] = {
        {"calc.desktop", "Name=Calculator\nName[ko]=계산기\nCategories=GNOME;Utility;Calculator;\nEXEC"},
        {"google-chrome.desktop", "Name=Google Chrome\nEXEC"},
        {"crd.desktop", "Name=Chrome Remote Desktop\nEXEC"},
        {"word.desktop", "Name=Word\nEXEC"},
        {"wordpad.desktop", "Name=WordPad\nEXEC"},
        {"code.desktop", "Name=Visual Studio Code\nEXEC"},
        {"editor.desktop", "Name=Text Editor\nName[ko]=텍스트 편집기\nCategories=Utility;TextEditor;\nEXEC"},
        {"uninst.desktop", "Name=Uninstall Gadget\nEXEC"},
        {"gadget-help.desktop", "Name=Gadget 도움말\nEXEC"},
        {"hidden.desktop", "Name=Secret Tool\nNoDisplay=true\nEXEC"},
        {"deleted.desktop", "Name=Deleted Thing\nHidden=true\nEXEC"},
        {"gone.desktop", "Name=Gone Program\nExec=/nonexistent/gone-program"},
        {"tweaks.desktop", "Name=Tweaks\nEXEC"},
        {"kde/deep.desktop", "Name=Deep Folder App\nEXEC"},
    };
    for (const auto& f : system) write_app(system_apps(), f.id, f.lines);
    // The user's own entry with the same desktop id overrides the system's.
    write_app(user_apps(), "tweaks.desktop", "Name=My Tweaks\nEXEC", "my-tweaks");
  }

  bool marked(const std::string& mark) {
    // The marker is written by the started program, which may still be on its way.
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(marks() / mark)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  temp_dir dir_;
};

TEST_F(apps_fixture, ReadsShownApplicationsWithEveryTranslatedName) {
  write_fixture_set();
  auto apps = platform::installed_apps(folders());
  std::vector<std::string> first_names;
  for (const auto& app : apps) first_names.push_back(app.names.front());
  // The user's folder first, then the system's by file name, subfolders as they come; the
  // hidden entry, the one whose program is missing and the overridden one are left out.
  EXPECT_EQ(first_names, (std::vector<std::string>{"My Tweaks", "Calculator", "Visual Studio Code", "Chrome Remote Desktop",
                                                   "Text Editor", "Gadget 도움말", "Google Chrome", "Deep Folder App",
                                                   "Uninstall Gadget", "Word", "WordPad"}));
  EXPECT_EQ(apps[1].names, (std::vector<std::string>{"Calculator", "계산기"}));
  EXPECT_EQ(apps[1].target, (system_apps() / "calc.desktop").string());
}

TEST_F(apps_fixture, FindsNamesInFourPassesShortestFirst) {
  write_fixture_set();
  AppIndex index([&] { return platform::installed_apps(folders()); });
  struct named_case {
    const char* query;
    const char* found;  // empty: nothing
  } cases[] = {
      {"크롬", "Chrome Remote Desktop"},  // alias to chrome; starts-with beats Google Chrome's contains
      {"word", "Word"},                    // equal beats WordPad's starts-with
      {"  WORDPAD ", "WordPad"},
      {"vscode", "Visual Studio Code"},
      {"visualstudio code", "Visual Studio Code"},  // only the blank-free pass sees it
      {"remote", "Chrome Remote Desktop"},
      {"텍스트 편집기", "텍스트 편집기"},  // a translated name, shown as the menu has it
      {"tweaks", "My Tweaks"},
      {"deep folder", "Deep Folder App"},
      {"gadget", ""},   // only its uninstaller and its help, both skipped
      {"secret", ""},   // not shown in menus
      {"deleted", ""},  // marked as deleted
      {"gone", ""},     // its program is not installed
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    auto found = index.find_app(c.query);
    if (*c.found == '\0') {
      EXPECT_FALSE(found) << c.query << " found " << (found ? found->display_name : "");
    } else {
      ASSERT_TRUE(found) << c.query;
      EXPECT_EQ(found->display_name, c.found) << c.query;
    }
  }
}

TEST_F(apps_fixture, BuiltInNamesReachTheDesktopsCounterpart) {
  write_fixture_set();
  AppIndex index([&] { return platform::installed_apps(folders()); });
  const std::string calc = (system_apps() / "calc.desktop").string();
  for (const char* name : {"계산기", "CALC", "  calculator  "}) {
    auto found = index.find_app(name);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->display_name, name);  // the name as asked, not the program's
    EXPECT_EQ(found->target, calc);
  }
  auto notepad = index.find_app("메모장");
  ASSERT_TRUE(notepad);
  EXPECT_EQ(notepad->target, (system_apps() / "editor.desktop").string());
  // No terminal installed and no category names a screen clipper: these names are looked up
  // like any other and find nothing.
  EXPECT_FALSE(index.find_app("명령 프롬프트"));
  EXPECT_FALSE(index.find_app("캡처 도구"));
}

TEST_F(apps_fixture, TheIndexIsBuiltOnce) {
  write_fixture_set();
  int scans = 0;
  AppIndex index([&] {
    ++scans;
    return platform::installed_apps(folders());
  });
  EXPECT_FALSE(index.find_app("later app"));
  write_app(system_apps(), "later.desktop", "Name=Later App\nEXEC");
  EXPECT_FALSE(index.find_app("later app"));
  EXPECT_TRUE(index.find_app("word"));
  EXPECT_EQ(scans, 1);
}

TEST_F(apps_fixture, OpensTheFoundAppForReal) {
  write_fixture_set();
  AppIndex index([&] { return platform::installed_apps(folders()); });
  EXPECT_EQ(open_app("계산기", index), "열었어요: 계산기");
  EXPECT_TRUE(marked("calc"));
  EXPECT_EQ(open_app("wordpad", index), "열었어요: WordPad");
  EXPECT_TRUE(marked("wordpad"));
  EXPECT_FALSE(fs::exists(marks() / "word"));
}

TEST_F(apps_fixture, NotFoundNamesTheNameAsGiven) {
  write_fixture_set();
  AppIndex index([&] { return platform::installed_apps(folders()); });
  EXPECT_EQ(open_app(" Photo Shop", index).error(), "' Photo Shop' 앱을 못 찾았어요. 앱 메뉴에 있는 이름으로 알려 주세요.");
  EXPECT_EQ(open_app("", index).error(), "'' 앱을 못 찾았어요. 앱 메뉴에 있는 이름으로 알려 주세요.");
}

TEST_F(apps_fixture, AFailedLaunchIsReportedWithItsReason) {
  write_fixture_set();
  // A program that exists but cannot run (its interpreter is missing), and one that ends at
  // once with a failure.
  const fs::path broken = dir_ / "bin/broken";
  write_bytes(broken, "#!/nonexistent/interpreter\n");
  ::chmod(broken.c_str(), 0755);
  write_app(system_apps(), "broken.desktop", "Name=Broken App\nExec=" + broken.string());
  write_app(system_apps(), "quitter.desktop", "Name=Quitter\nExec=/bin/false");
  write_app(system_apps(), "vanishing.desktop", "Name=Vanishing\nEXEC");
  AppIndex index([&] { return platform::installed_apps(folders()); });

  // A watch far longer than these programs need to fail, so a busy machine cannot hide it; the
  // call returns as soon as they end.
  auto launch = [](const std::string& target) { return platform::launch_target(target, std::chrono::seconds(10)); };
  auto broken_run = open_app("broken app", index, launch);
  ASSERT_FALSE(broken_run);
  EXPECT_TRUE(broken_run.error().starts_with("열지 못했어요: 프로그램이 시작하자마자 끝났어요 (코드 ")) << broken_run.error();
  EXPECT_EQ(open_app("quitter", index, launch).error(), "열지 못했어요: 프로그램이 시작하자마자 끝났어요 (코드 1)");

  // Uninstalled after the index was built.
  ASSERT_TRUE(index.find_app("vanishing"));
  fs::remove(system_apps() / "vanishing.desktop");
  auto gone = open_app("vanishing", index, launch);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().starts_with("열지 못했어요: 앱 정보를 읽지 못했어요")) << gone.error();
  EXPECT_FALSE(fs::exists(marks() / "vanishing"));
}

// Sets variables for one test and puts the old values back.
class env_guard {
 public:
  env_guard(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~env_guard() {
    for (auto& [name, value] : saved_) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ApplicationFolders, FollowTheBaseDirectoryVariables) {
  env_guard keep{"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"};
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  ::setenv("XDG_DATA_DIRS", "/sys/a:relative/b::/sys/c:/sys/a", 1);
  EXPECT_EQ(platform::application_folders(),
            (std::vector<fs::path>{"/data/home/applications", "/sys/a/applications", "/sys/c/applications"}));
  ::setenv("XDG_DATA_HOME", "not/absolute", 1);
  ::setenv("HOME", "/home/someone", 1);
  ::unsetenv("XDG_DATA_DIRS");
  EXPECT_EQ(platform::application_folders(),
            (std::vector<fs::path>{"/home/someone/.local/share/applications", "/usr/local/share/applications",
                                   "/usr/share/applications"}));
}

}  // namespace
}  // namespace corvane
