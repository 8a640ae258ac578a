// Task runners on the command tool's line: make's recipes and the scripts of package.json, read
// from real files in a scratch folder and judged by the real approval decision as the shell
// lines they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "base/lang.hpp"
#include "commands/program_runs.hpp"
#include "commands/task_runs.hpp"
#include "platform/process.hpp"
#include "tools/approvals.hpp"
#include "support.hpp"

namespace corvane {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::string_view kDeletesTitle = "지우거나 제거하는 명령이에요. 실행할까요?";
constexpr std::string_view kOverwritesTitle = "이미 있는 파일을 덮어쓸까요?";
constexpr std::string_view kUnknownTitle = "무엇을 할지 미리 다 알 수 없어요. 실행할까요?";

void put_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The title of the question the command tool asks before the line, empty when it asks none.
std::string title_asked(const std::string& command, bool confirm_on) {
  ui_english = false;
  auto ask = approval_for(ToolCall{"", "run_command", json{{"command", command}}}, confirm_on);
  return ask ? ask->title : std::string();
}

// A project as a model meets it: sources, a build folder, a Makefile whose clean recipe deletes
// through make's own $(RM), one that reaches it through a prerequisite, and one that runs make
// again in a sub-project.
constexpr std::string_view kProjectMakefile =
    "# build the app\n"
    "BUILD := build\n"
    "OBJS = main.o util.o\n"
    "DEBUG = 0\n"
    "ifeq ($(DEBUG),1)\n"
    "CFLAGS += -g\n"
    "else\n"
    "CFLAGS += -O2\n"
    "endif\n"
    "\n"
    "all: app\n"
    "\n"
    "app: $(OBJS)\n"
    "\t$(CC) -o $@ $^\n"
    "\n"
    "clean:\n"
    "\t$(RM) -r $(BUILD) app *.o\n"
    "\n"
    "ifdef KEEP_BUILD\n"
    "clean-build:\n"
    "\t@echo kept $(BUILD)\n"
    "else\n"
    "clean-build:\n"
    "\trm -rf $(BUILD)\n"
    "endif\n"
    "\n"
    "rebuild: clean all\n"
    "\n"
    "help:\n"
    "\t@echo \"make [all|clean|rebuild|help]\"\n"
    "\n"
    "sub-clean:\n"
    "\t+$(MAKE) -C sub clean\n"
    "\n"
    "sub-build:\n"
    "\t$(MAKE) -C sub\n"
    "\n"
    "install: app\n"
    "\tinstall -m 755 app $(DESTDIR)/usr/local/bin/app \\\n"
    "\t  && echo installed\n"
    "\n"
    ".PHONY: all clean rebuild help sub-clean sub-build install\n";

constexpr std::string_view kSubProjectMakefile =
    "lib.a: lib.o\n"
    "\tar rcs lib.a lib.o\n"
    "clean:\n"
    "\trm -f lib.a lib.o\n";

class TaskRunners : public ::testing::Test {
 protected:
  void SetUp() override {
    // make takes these from the environment; the tests must not depend on the machine's.
    for (const char* name : {"CC", "CFLAGS", "CPPFLAGS", "LDFLAGS", "RM", "MAKE", "DESTDIR", "TARGET_ARCH", "LDLIBS",
                             "LOADLIBES", "MAKEFLAGS"})
      ::unsetenv(name);
    put_file(dir.path / "Makefile", kProjectMakefile);
    put_file(dir.path / "main.c", "int main(void) { return 0; }\n");
    put_file(dir.path / "util.c", "int util;\n");
    put_file(dir.path / "build" / "cache.txt", "kept");
    put_file(dir.path / "sub" / "Makefile", kSubProjectMakefile);
    put_file(dir.path / "sub" / "lib.c", "int lib;\n");
    fs::create_directories(dir.path / "unreadable" / "Makefile");
  }
  std::string in_dir(const std::string& command) const { return "cd '" + dir.path.string() + "' && " + command; }

  testing::temp_folder dir;
};

TEST_F(TaskRunners, MakeRecipesAreJudgedAsTheirShellLines) {
  struct row {
    const char* name;
    std::string command;
    std::string_view title;
  };
  const std::string d = dir.path.string();
  const row rows[] = {
      // The recipe deletes, however the makefile is named and the folder given.
      {"clean", in_dir("make clean"), kDeletesTitle},
      {"clean_in_folder_named_by_C", "make -C '" + d + "' clean", kDeletesTitle},
      {"clean_in_folder_named_by_C_attached", "make -C'" + d + "' clean", kDeletesTitle},
      {"clean_with_the_file_named", in_dir("make -f Makefile clean"), kDeletesTitle},
      {"clean_with_jobs_and_silence", in_dir("make -j4 -s clean"), kDeletesTitle},
      {"clean_inside_gmake", in_dir("gmake clean"), kDeletesTitle},
      {"clean_as_a_prerequisite", in_dir("make rebuild"), kDeletesTitle},
      {"clean_among_goals", in_dir("make help clean"), kDeletesTitle},
      {"clean_of_a_sub_project_through_MAKE", in_dir("make sub-clean"), kDeletesTitle},
      {"recipe_in_the_branch_taken", in_dir("make clean-build"), kDeletesTitle},
      {"branch_known_only_when_run", in_dir("KEEP_BUILD=1 make clean-build"), kUnknownTitle},
      {"forced_line_under_dry_run", in_dir("make -n sub-clean"), kDeletesTitle},
      // What runs only prints, builds or copies into a folder that is not there.
      {"help", in_dir("make help"), ""},
      {"recipe_in_the_other_branch", in_dir("make KEEP_BUILD=1 clean-build"), ""},
      {"default_goal_builds", in_dir("make"), ""},
      {"sub_project_builds", in_dir("make sub-build"), ""},
      {"dry_run_prints_only", in_dir("make -n clean"), ""},
      {"question_only", in_dir("make -q clean"), ""},
      {"rm_overridden_on_the_line", in_dir("make RM=echo clean"), ""},
      {"help_option", in_dir("make --help"), ""},
      {"continued_recipe_line", in_dir("make install"), ""},
      {"no_makefile_there", "make -C '" + d + "/build' clean", ""},
      // What cannot be read asks.
      {"makefile_unreadable", "make -C '" + d + "/unreadable' clean", kUnknownTitle},
      {"named_file_missing", in_dir("make -f Other.mk clean"), kUnknownTitle},
      {"folder_known_only_when_run", "make -C \"$PROJECT\" clean", kUnknownTitle},
      {"goal_known_only_when_run", in_dir("make \"$GOAL\""), kUnknownTitle},
      {"value_set_by_the_line", in_dir("CC=rm make app"), kUnknownTitle},
  };
  for (const auto& r : rows) EXPECT_EQ(title_asked(r.command, false), r.title) << r.name << ": " << r.command;
}

// Makefiles this reader does not follow ask rather than being guessed at.
TEST_F(TaskRunners, MakefilesTooInvolvedToFollowAsk) {
  struct row {
    const char* name;
    std::string makefile;
  };
  // Each value twice the one before: read naively, more lookups than there is time for.
  std::string doubling = "V0 =\n";
  for (int i = 1; i <= 30; ++i) doubling += fmt::format("V{} = $(V{})$(V{})\n", i, i - 1, i - 1);
  doubling += "clean:\n\techo $(V30)\n";
  const row rows[] = {
      {"include_made_by_a_rule", "-include config.mk\nconfig.mk:\n\techo 'X = 1' > $@\nclean:\n\techo clean\n"},
      {"foreach_function", "clean:\n\techo $(foreach f,a b,$(f))\n"},
      {"shell_function", "clean:\n\techo $(shell cat list.txt)\n"},
      {"conditional_known_only_when_run", "clean:\nifeq ($(TOOL),x)\n\techo clean\nendif\n"},
      {"suffix_rule", ".c.o:\n\techo $<\nclean: x.o\n\techo clean\n"},
      {"value_from_a_shell", "FILES != ls\nclean:\n\techo $(FILES)\n"},
      {"another_shell", "SHELL = /usr/bin/python3\nclean:\n\tprint('hi')\n"},
      {"eval_line", "$(eval X = rm)\nclean:\n\t$(X) notes\n"},
      {"value_from_the_environment", "TOOL ?= echo\nclean:\n\t$(TOOL) hi\n"},
      {"values_doubling_thirty_times", doubling},
  };
  put_file(dir.path / "notes", "keep");
  for (const auto& r : rows) {
    put_file(dir.path / "odd" / "Makefile", r.makefile);
    // Only TOOL is set outside: a value the makefile leaves to the environment is unknown then.
    ::setenv("TOOL", "rm -f", 1);
    EXPECT_EQ(title_asked("make -C '" + dir.path.string() + "/odd' clean", false), kUnknownTitle) << r.name;
    ::unsetenv("TOOL");
  }
}

// Ordinary C projects, each Makefile in one of the shapes C projects take: a pattern rule, sources
// found by $(wildcard …), an -include of a file not there yet, patsubst and addprefix into a build
// folder, a static pattern rule, and an include of a readable file. Building, testing and checking
// ask nothing; clean asks the deleting question. make -n prints the very lines that are judged,
// and a real build in the folder loses no source.
TEST_F(TaskRunners, CProjectsBuildWithoutAQuestion) {
  constexpr std::string_view kTail =
      "test: app\n\t./app\n"
      "check: test\n"
      "clean:\n\trm -f app *.o build/*.o\n"
      ".PHONY: all test check clean\n";
  struct project {
    const char* name;
    std::string makefile;
  };
  const project projects[] = {
      {"pattern_rule",
       "CC = cc\nCFLAGS = -O2\nOBJS = main.o util.o\nall: app\napp: $(OBJS)\n\t$(CC) $(CFLAGS) -o $@ $^\n"
       "%.o: %.c util.h\n\t$(CC) $(CFLAGS) -c $< -o $@\n"},
      {"wildcard_sources", "SRC = $(wildcard *.c)\nOBJS = $(SRC:.c=.o)\nall: app\napp: $(OBJS)\n\t$(CC) -o $@ $^\n"},
      {"optional_include", "-include deps.mk\nall: app\napp: main.o util.o\n\t$(CC) -o $@ $^\n"},
      {"build_folder",
       "OBJS = $(addprefix build/,$(patsubst %.c,%.o,$(wildcard *.c)))\nall: app\napp: $(OBJS)\n\t$(CC) -o $@ $^\n"
       "build/%.o: %.c\n\t@mkdir -p $(@D)\n\t$(CC) -c $< -o $@\n"},
      {"static_pattern_rule",
       "OBJS := main.o util.o\nall: app\napp: $(OBJS)\n\t$(CC) -o $@ $^\n$(OBJS): %.o: %.c\n\t$(CC) -c $< -o $*.o\n"},
      {"included_settings", "include config.mk\nall: app\napp: main.o util.o\n\t$(CC) $(CFLAGS) -o $@ $^\n"},
  };
  const std::pair<std::string, std::string_view> goals[] = {
      {"", ""}, {"all", ""}, {"test", ""}, {"check", ""}, {"-j4", ""}, {"-B", ""}, {"clean", kDeletesTitle},
  };
  auto make = platform::find_on_path("make");
  for (const auto& p : projects) {
    const fs::path c = dir.path / "c" / p.name;
    put_file(c / "Makefile", p.makefile + std::string(kTail));
    put_file(c / "main.c", "#include \"util.h\"\nint main(void) { return util(); }\n");
    put_file(c / "util.c", "#include \"util.h\"\nint util(void) { return 0; }\n");
    put_file(c / "util.h", "int util(void);\n");
    put_file(c / "config.mk", "CFLAGS = -O2\n");
    for (const auto& [goal, title] : goals) {
      const std::string line = "cd '" + c.string() + "' && make " + goal;
      EXPECT_EQ(title_asked(line, false), title) << p.name << ": " << line;
      if (!make || !title.empty()) continue;
      auto reading = program_runs::read_program_runs(line);
      auto ours = task_runs::lines_carried_out(reading.runs.back(), line);
      ASSERT_TRUE(ours && ours->followed) << p.name << ": " << line;
      std::string judged;
      for (const auto& l : ours->lines) judged += l + "\n";
      platform::SpawnOptions options;
      options.argv = {*make, "-n", "-B", "-C", c.string(), "--no-print-directory"};
      if (!goal.empty() && goal != "-B") options.argv.push_back(goal);
      auto printed = platform::run_captured(options, {.stdout_cap = 64 * 1024, .time_limit = std::chrono::seconds(20)});
      ASSERT_TRUE(printed && printed->exit_code == 0) << line;
      EXPECT_EQ(judged, printed->out) << p.name << ": " << line;
    }
    if (!make || !platform::find_on_path("cc")) continue;
    // Built for real, then judged again up to date: still nothing asked, every source kept.
    ASSERT_EQ(std::system(("make -s -C '" + c.string() + "' all >/dev/null 2>&1").c_str()), 0) << p.name;
    EXPECT_EQ(title_asked("cd '" + c.string() + "' && make", false), "") << p.name << " up to date";
    EXPECT_EQ(testing::read_file_text(c / "util.h"), "int util(void);\n") << p.name;
    EXPECT_TRUE(fs::exists(c / "app")) << p.name;
  }
}

// What make would read or make first is followed as make does it: an included makefile's recipes
// are judged, a missing -include is skipped, and one a rule would make first is known only after
// that runs.
TEST_F(TaskRunners, IncludedMakefilesAreReadAsMakeReadsThem) {
  const fs::path m = dir.path / "inc";
  put_file(m / "rules.mk", "clean:\n\trm -rf build\n");
  put_file(m / "main.c", "int main(void) { return 0; }\n");
  struct row {
    const char* name;
    std::string makefile;
    std::string goal;
    std::string_view title;
  };
  const row rows[] = {
      {"included_recipe_deletes", "include rules.mk\nall:\n\techo built\n", "clean", kDeletesTitle},
      {"included_by_pattern", "include $(wildcard *.mk)\nall:\n\techo built\n", "clean", kDeletesTitle},
      {"missing_optional_include_skipped", "-include nowhere.mk\nall:\n\techo built\n", "all", ""},
      {"missing_include_stops_make", "include nowhere.mk\nall:\n\trm -rf build\n", "all", ""},
      {"include_a_rule_makes_first", "-include gen.mk\ngen.mk:\n\techo 'x:' > gen.mk\nall:\n\techo built\n", "all",
       kUnknownTitle},
      {"pattern_rule_without_its_source", "%.o: %.zz\n\trm -rf build\napp: main.o\n\tcc -o app main.o\n", "app", ""},
  };
  for (const auto& r : rows) {
    put_file(m / "Makefile", r.makefile);
    const std::string line = "cd '" + m.string() + "' && make " + r.goal;
    EXPECT_EQ(title_asked(line, false), r.title) << r.name;
  }
}

// The lines this reader finds are the lines make itself would run: make -n prints them.
TEST_F(TaskRunners, RecipeLinesAreThoseMakeRuns) {
  auto make = platform::find_on_path("make");
  if (!make) GTEST_SKIP() << "make is not installed";
  for (std::string goals : {"", "clean", "rebuild", "install", "help", "clean-build", "KEEP_BUILD=1 clean-build"}) {
    const std::string line = in_dir("make " + goals);
    auto reading = program_runs::read_program_runs(line);
    ASSERT_EQ(reading.runs.size(), 2u) << line;
    auto ours = task_runs::lines_carried_out(reading.runs[1], line);
    ASSERT_TRUE(ours && ours->followed) << line;
    std::string expected;
    for (const auto& l : ours->lines) expected += l + "\n";

    platform::SpawnOptions options;
    options.argv = {*make, "-n", "-C", dir.path.string(), "--no-print-directory"};
    for (std::size_t at = 0; at < goals.size();) {
      std::size_t end = std::min(goals.find(' ', at), goals.size());
      options.argv.push_back(goals.substr(at, end - at));
      at = end + 1;
    }
    auto ran = platform::run_captured(options, {.stdout_cap = 64 * 1024, .time_limit = std::chrono::seconds(20)});
    ASSERT_TRUE(ran && ran->exit_code == 0) << line;
    EXPECT_EQ(expected, ran->out) << line;
  }
}

// A package's scripts: what npm, yarn and pnpm run by that name, with its pre and post scripts,
// in the package's folder; node code a script runs is read as the interpreters' code is.
TEST_F(TaskRunners, PackageScriptsAreJudgedAsTheirShellLines) {
  put_file(dir.path / "web" / "package.json", R"({
  "name": "web",
  "scripts": {
    "build": "node build.js",
    "clean": "rm -rf dist",
    "wipe": "node scripts/wipe.js",
    "lint": "eslint .",
    "prelint": "rm -f .eslintcache",
    "fresh": "npm run clean && npm run build",
    "test": "node --test",
    "start": "node server.js",
    "deploy": "node build.js && cp -r dist ../public"
  }
})");
  put_file(dir.path / "web" / "build.js", "console.log('built');\n");
  put_file(dir.path / "web" / "scripts" / "wipe.js",
        "const fs = require('fs');\nfs.rmSync('dist', { recursive: true, force: true });\n");
  put_file(dir.path / "web" / "dist" / "index.html", "<p>kept</p>");
  put_file(dir.path / "web" / "src" / "index.ts", "export {};\n");
  put_file(dir.path / "broken" / "package.json", "{ \"scripts\": { \"clean\": ");
  const std::string web = dir.path.string() + "/web";
  struct row {
    const char* name;
    std::string command;
    std::string_view title;
  };
  const row rows[] = {
      {"npm_run", "cd '" + web + "' && npm run clean", kDeletesTitle},
      {"npm_run_script", "cd '" + web + "' && npm run-script clean", kDeletesTitle},
      {"npm_run_node_code_that_deletes", "cd '" + web + "' && npm run wipe", kDeletesTitle},
      {"npm_pre_script", "cd '" + web + "' && npm run lint", kDeletesTitle},
      {"npm_script_running_scripts", "cd '" + web + "' && npm run fresh", kDeletesTitle},
      {"npm_prefix", "npm --prefix '" + web + "' run clean", kDeletesTitle},
      {"npm_from_a_folder_inside", "cd '" + web + "/src' && npm run clean", kDeletesTitle},
      {"yarn_script", "cd '" + web + "' && yarn clean", kDeletesTitle},
      {"yarn_run", "cd '" + web + "' && yarn run clean", kDeletesTitle},
      {"yarn_cwd", "yarn --cwd '" + web + "' clean", kDeletesTitle},
      {"pnpm_run", "cd '" + web + "' && pnpm run clean", kDeletesTitle},
      {"pnpm_script", "pnpm -C '" + web + "' clean", kDeletesTitle},
      {"npm_workspace_elsewhere", "cd '" + web + "' && npm -w api run build", kUnknownTitle},
      {"package_json_unreadable", "cd '" + dir.path.string() + "/broken' && npm run clean", kUnknownTitle},
      {"no_package_json", "cd '" + dir.path.string() + "/sub' && npm run clean", kUnknownTitle},
      {"npm_build", "cd '" + web + "' && npm run build", ""},
      {"npm_build_with_passed_words", "cd '" + web + "' && npm run build -- --watch", ""},
      {"npm_test", "cd '" + web + "' && npm test", ""},
      {"npm_start", "cd '" + web + "' && npm start", ""},
      {"npm_lists_scripts", "cd '" + web + "' && npm run", ""},
      {"npm_missing_script", "cd '" + web + "' && npm run nothing-here", ""},
      {"yarn_build", "cd '" + web + "' && yarn build", ""},
      {"npm_install_of_a_package_without_lifecycle_scripts", "cd '" + web + "' && npm install", ""},
      {"yarn_add_is_no_script_run", "cd '" + web + "' && yarn add left-pad", ""},
      {"copies_into_a_new_folder", "cd '" + web + "' && npm run deploy", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(title_asked(r.command, false), r.title) << r.name << ": " << r.command;
}

// An install runs the package's own lifecycle scripts (those of its dependencies are not known
// before they are fetched); bun runs scripts as npm does, and a code file in a script's place.
TEST_F(TaskRunners, InstallsJudgeThePackagesLifecycleScripts) {
  put_file(dir.path / "app" / "package.json",
           R"({"scripts": {"preinstall": "node -e \"console.log(1)\"", "postinstall": "rm -rf .cache", "test": "node --test"}})");
  put_file(dir.path / "app" / ".cache" / "kept.txt", "kept");
  put_file(dir.path / "prep" / "package.json", R"({"scripts": {"prepare": "node scripts/wipe.js"}})");
  put_file(dir.path / "prep" / "scripts" / "wipe.js", "require('fs').rmSync('dist', { recursive: true, force: true });\n");
  put_file(dir.path / "quiet" / "package.json",
           R"({"scripts": {"postinstall": "node build.js", "clean": "rm -rf dist", "build": "node build.js"}})");
  put_file(dir.path / "quiet" / "build.js", "console.log('built');\n");
  put_file(dir.path / "quiet" / "tidy.ts", "import { rmSync } from 'fs';\nrmSync('dist', { recursive: true });\n");
  put_file(dir.path / "broken" / "package.json", "{ \"scripts\": { \"postinstall\": ");
  // Workspace roots: an install runs the lifecycle scripts of every workspace as well.
  put_file(dir.path / "mono" / "package.json", R"({"workspaces": ["packages/*"], "scripts": {"postinstall": "echo ok"}})");
  put_file(dir.path / "mono" / "packages" / "ui" / "package.json", R"({"scripts": {"build": "tsc"}})");
  put_file(dir.path / "mono" / "packages" / "core" / "package.json", R"({"scripts": {"prepare": "rm -rf dist && tsc"}})");
  put_file(dir.path / "mono" / "packages" / "notes" / "README.md", "no package here");
  put_file(dir.path / "calm" / "package.json", R"({"workspaces": {"packages": ["apps/*", "libs/one"]}})");
  put_file(dir.path / "calm" / "apps" / "web" / "package.json", R"({"scripts": {"postinstall": "node build.js"}})");
  put_file(dir.path / "calm" / "libs" / "one" / "package.json", R"({"name": "one"})");
  put_file(dir.path / "deep" / "package.json", R"({"workspaces": ["packages/**"]})");
  const std::string app = dir.path.string() + "/app", prep = dir.path.string() + "/prep",
                    quiet = dir.path.string() + "/quiet";
  struct row {
    const char* name;
    std::string command;
    std::string_view title;
  };
  const row rows[] = {
      {"npm_install", "cd '" + app + "' && npm install", kDeletesTitle},
      {"npm_i", "cd '" + app + "' && npm i", kDeletesTitle},
      {"npm_ci", "cd '" + app + "' && npm ci", kDeletesTitle},
      {"npm_install_a_package", "cd '" + app + "' && npm install left-pad", kDeletesTitle},
      {"npm_install_from_a_folder_inside", "cd '" + app + "/.cache' && npm install", kDeletesTitle},
      {"npm_install_prefix", "npm --prefix '" + app + "' install", kDeletesTitle},
      // The folder options wherever they stand.
      {"npm_install_then_prefix", "npm install --prefix '" + app + "'", kDeletesTitle},
      {"npm_ci_then_prefix_attached", "npm ci --prefix='" + app + "'", kDeletesTitle},
      {"npm_install_then_C", "npm install -C '" + app + "'", kDeletesTitle},
      {"bun_install_then_cwd", "bun install --cwd '" + app + "'", kDeletesTitle},
      {"pnpm_install_then_dir", "pnpm install --dir='" + app + "'", kDeletesTitle},
      {"yarn_install_then_cwd", "yarn install --cwd '" + app + "'", kDeletesTitle},
      {"npm_install_then_prefix_harmless", "npm install --prefix '" + quiet + "'", ""},
      {"npm_prepare_running_node_code_that_deletes", "cd '" + prep + "' && npm install", kDeletesTitle},
      {"yarn_alone", "cd '" + app + "' && yarn", kDeletesTitle},
      {"yarn_install", "cd '" + app + "' && yarn install --frozen-lockfile", kDeletesTitle},
      {"pnpm_install", "cd '" + app + "' && pnpm install", kDeletesTitle},
      {"pnpm_i_in_folder", "pnpm -C '" + app + "' i", kDeletesTitle},
      {"bun_install", "cd '" + app + "' && bun install", kDeletesTitle},
      {"package_json_unreadable", "cd '" + dir.path.string() + "/broken' && npm ci", kUnknownTitle},
      {"npm_install_global", "cd '" + app + "' && npm install -g left-pad", ""},
      {"npm_install_ignoring_scripts", "cd '" + app + "' && npm ci --ignore-scripts", ""},
      {"yarn_add_runs_no_lifecycle", "cd '" + app + "' && yarn add left-pad", ""},
      {"yarn_version", "cd '" + app + "' && yarn --version", ""},
      {"harmless_lifecycle", "cd '" + quiet + "' && npm install", ""},
      {"no_package_json", "cd '" + dir.path.string() + "/sub' && npm install", ""},
      {"workspace_lifecycle_that_deletes", "cd '" + dir.path.string() + "/mono' && npm install", kDeletesTitle},
      {"workspace_lifecycle_under_yarn", "cd '" + dir.path.string() + "/mono' && yarn", kDeletesTitle},
      {"workspaces_matched_as_npm_does_only_by_npm", "cd '" + dir.path.string() + "/deep' && npm ci", kUnknownTitle},
      {"harmless_workspaces", "cd '" + dir.path.string() + "/calm' && npm install", ""},
      // bun runs package.json scripts and code files.
      {"bun_run", "cd '" + quiet + "' && bun run clean", kDeletesTitle},
      {"bun_script", "cd '" + quiet + "' && bun clean", kDeletesTitle},
      {"bun_code_file_that_deletes", "cd '" + quiet + "' && bun tidy.ts", kDeletesTitle},
      {"bun_run_code_file_that_deletes", "cd '" + quiet + "' && bun run ./tidy.ts", kDeletesTitle},
      {"bun_run_build", "cd '" + quiet + "' && bun run build", ""},
      {"bun_code_file", "cd '" + quiet + "' && bun build.js", ""},
      {"bun_test_is_its_own", "cd '" + quiet + "' && bun test", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(title_asked(r.command, false), r.title) << r.name << ": " << r.command;

  // A start script's pre script empties a source file: the overwrite rule, the folder given after
  // the script's name.
  put_file(dir.path / "starter" / "package.json", R"({"scripts": {"prestart": "echo > src/index.ts", "start": "node index.js"}})");
  put_file(dir.path / "starter" / "src" / "index.ts", "export {};\n");
  const std::string start = "npm start --prefix '" + dir.path.string() + "/starter'";
  EXPECT_EQ(title_asked(start, true), kOverwritesTitle) << start;
  EXPECT_EQ(title_asked("npm run start --prefix '" + dir.path.string() + "/starter'", true), kOverwritesTitle);
}

// deno's tasks, from a deno.jsonc with its comments and trailing commas: the tasks a task depends
// on run first; a task the file does not name is the package.json script of that name.
TEST_F(TaskRunners, DenoTasksAreJudgedAsTheirShellLines) {
  put_file(dir.path / "deno" / "deno.jsonc", R"({
  // the project's tasks
  "tasks": {
    "clean": "rm -rf dist",
    "gen": "echo generated > gen.txt", /* a new file */
    "build": { "command": "deno run -A build.ts", "dependencies": ["gen"] },
    "fresh": { "dependencies": ["clean", "build",], },
    "say": "echo done, }",
    "loop": { "dependencies": ["loop"] },
  },
})");
  put_file(dir.path / "deno" / "package.json", R"({"scripts": {"lint": "rm -f .eslintcache"}})");
  put_file(dir.path / "deno" / "quiet.json", R"({"tasks": {"clean": "echo nothing to clean"}})");
  put_file(dir.path / "deno" / "dist" / "app.js", "kept");
  put_file(dir.path / "broken" / "deno.json", R"({"tasks": {"clean": )");
  const std::string deno = dir.path.string() + "/deno";
  struct row {
    const char* name;
    std::string command;
    std::string_view title;
  };
  const row rows[] = {
      {"task", "cd '" + deno + "' && deno task clean", kDeletesTitle},
      {"task_from_a_folder_inside", "cd '" + deno + "/dist' && deno task clean", kDeletesTitle},
      {"task_depending_on_one_that_deletes", "cd '" + deno + "' && deno task fresh", kDeletesTitle},
      {"package_json_script_of_the_name", "cd '" + deno + "' && deno task lint", kDeletesTitle},
      {"circle_of_dependencies", "cd '" + deno + "' && deno task loop", kUnknownTitle},
      {"configuration_unreadable", "cd '" + dir.path.string() + "/broken' && deno task clean", kUnknownTitle},
      {"task_known_only_when_run", "cd '" + deno + "' && deno task \"$TASK\"", kUnknownTitle},
      {"task_building", "cd '" + deno + "' && deno task build", ""},
      {"text_with_a_comma_before_a_brace", "cd '" + deno + "' && deno task say", ""},
      {"configuration_named", "cd '" + deno + "' && deno task --config quiet.json clean", ""},
      {"lists_the_tasks", "cd '" + deno + "' && deno task", ""},
      {"no_task", "cd '" + deno + "' && deno run main.ts", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(title_asked(r.command, false), r.title) << r.name << ": " << r.command;
}

// Recipes and scripts that write over files follow the overwrite rule of the line itself: the
// question with confirmations on, copies kept in the trash without.
TEST_F(TaskRunners, RecipesThatWriteOverFilesFollowTheOverwriteRule) {
  put_file(dir.path / "main.o", "old object");
  put_file(dir.path / "web" / "package.json", R"({"scripts": {"dump": "date > notes.txt", "log": "date > \"$LOG\""}})");
  put_file(dir.path / "web" / "notes.txt", "keep");
  const std::string web = dir.path.string() + "/web";
  struct row {
    const char* name;
    std::string command;
    std::string_view with_confirmations;
    std::string_view without;
    std::vector<std::string> kept;
  };
  put_file(dir.path / "solo" / "hello.c", "int main(void) { return 0; }\n");
  put_file(dir.path / "solo" / "hello", "the old program");
  const row rows[] = {
      {"built_in_rule_without_a_makefile", "make -C '" + dir.path.string() + "/solo' hello", kOverwritesTitle, "",
       {dir.path.string() + "/solo/hello"}},
      {"built_in_compile_over_an_object", in_dir("make main.o"), kOverwritesTitle, "", {dir.path.string() + "/main.o"}},
      {"script_redirection_over_a_file", "cd '" + web + "' && npm run dump", kOverwritesTitle, "",
       {web + "/notes.txt"}},
      {"script_redirection_to_a_name_only_running_tells", "cd '" + web + "' && npm run log", kUnknownTitle,
       kUnknownTitle, {}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(title_asked(r.command, true), r.with_confirmations) << r.name;
    EXPECT_EQ(title_asked(r.command, false), r.without) << r.name;
    auto files = existing_files_overwritten(r.command);
    if (r.without.empty()) {
      ASSERT_TRUE(files) << r.name;
      EXPECT_EQ(*files, r.kept) << r.name;
    } else {
      EXPECT_FALSE(files) << r.name;
    }
  }
}

// go build without -o writes the package's program into the folder it runs in, named after the
// package's import path: over an old file of that name it is an overwrite, as a C compiler's
// a.out is. A library, several packages or a dry run write nothing.
TEST_F(TaskRunners, GoBuildWritesThePackagesProgramByItsName) {
  const fs::path mod = dir.path / "mod";
  put_file(mod / "go.mod", "// the tools\nmodule \"example.com/tools/app/v2\"\n\ngo 1.21\n");
  put_file(mod / "main.go", "/* the app */\npackage main\n\nfunc main() {}\n");
  put_file(mod / "main_test.go", "package main_test\n");
  put_file(mod / "app", "the old program");
  put_file(mod / "cmd" / "serve" / "serve.go", "// serves\n\npackage main\n");
  put_file(mod / "serve", "the old server");
  put_file(mod / "pkg" / "strs" / "strs.go", "package strs\n");
  put_file(mod / "strs", "notes named like the library");
  put_file(mod / "bin" / "app", "the old program in bin");
  put_file(dir.path / "solo" / "hello.go", "package main\n");
  put_file(dir.path / "solo" / "hello", "the old hello");
  put_file(dir.path / "plain" / "x.go", "package main\n");
  put_file(dir.path / "plain" / "plain", "the old plain");
  put_file(mod / "app.exe", "the old Windows program");
  put_file(dir.path / "one" / "go.mod", "module example.com/one\n");
  put_file(dir.path / "one" / "cmd" / "tool" / "main.go", "package main\n");
  put_file(dir.path / "one" / "cmd" / "tool" / "testdata" / "case.go", "package fixture\n");
  put_file(dir.path / "one" / ".cache" / "x.go", "package cached\n");
  put_file(dir.path / "one" / "tool", "the old tool");
  put_file(dir.path / "fresh" / "go.mod", "module fresh\n");
  put_file(dir.path / "fresh" / "main.go", "package main\n");
  const std::string m = mod.string(), d = dir.path.string();
  struct row {
    const char* name;
    std::string command;
    std::optional<std::vector<std::string>> written;  // none: only running the line tells
  };
  const row rows[] = {
      {"module_root", "cd '" + m + "' && go build", {{m + "/app"}}},
      {"module_root_with_flags", "cd '" + m + "' && go build -v -ldflags '-s -w' -tags=prod .", {{m + "/app"}}},
      {"folder_by_C", "go build -C '" + m + "'", {{m + "/app"}}},
      {"package_below_the_module", "cd '" + m + "' && go build ./cmd/serve", {{m + "/serve"}}},
      {"into_a_folder_by_o", "cd '" + m + "' && go build -o bin/ .", {{m + "/bin/app"}}},
      {"file_named_by_o", "cd '" + m + "' && go build -o serve ./cmd/serve", {{m + "/serve"}}},
      {"file_named_by_o_with_equals", "cd '" + m + "' && go build -o=serve ./cmd/serve", {{m + "/serve"}}},
      {"files_named_one_by_one", "cd '" + d + "/solo' && go build hello.go", {{d + "/solo/hello"}}},
      {"no_module_takes_the_folders_name", "cd '" + d + "/plain' && go build", {{d + "/plain/plain"}}},
      {"built_for_windows", "cd '" + m + "' && GOOS=windows go build", {{m + "/app.exe"}}},
      {"pattern_matching_one_package", "cd '" + d + "/one' && go build ./...", {{d + "/one/tool"}}},
      {"library", "cd '" + m + "' && go build ./pkg/strs", {{}}},
      {"every_package", "cd '" + m + "' && go build ./...", {{}}},
      {"several_packages", "cd '" + m + "' && go build . ./cmd/serve", {{}}},
      {"dry_run", "cd '" + m + "' && go build -n", {{}}},
      {"new_program", "cd '" + d + "/fresh' && go build", {{}}},
      {"go_vet_builds_nothing", "cd '" + m + "' && go vet ./...", {{}}},
      {"folder_known_only_when_run", "cd \"$PROJECT\" && go build", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto written = existing_files_overwritten(r.command);
    EXPECT_EQ(written, r.written) << r.command;
    const std::string_view on = !r.written ? kUnknownTitle : r.written->empty() ? "" : kOverwritesTitle;
    EXPECT_EQ(title_asked(r.command, true), on) << r.command;
    // Off, the old program goes to the trash first, as gcc's a.out does; a name only running the
    // line tells still asks that it cannot tell.
    EXPECT_EQ(title_asked(r.command, false), r.written ? "" : kUnknownTitle) << r.command;
  }
}

}  // namespace
}  // namespace corvane
