// The open dialog as the user meets it: a real GTK dialog under Xvfb, answered the way a user
// would, by choosing a file or closing the dialog.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/file_chooser.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the main loop until `done` holds or five seconds pass.
template <class F>
bool spin_until(F done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

GtkWidget* open_dialog() {
  GtkWidget* found = nullptr;
  spin_until([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
    g_list_free(all);
    return found != nullptr;
  });
  return found;
}

struct chooser : testing::Test {
  fs::path dir = fs::temp_directory_path() / ("corvane-chooser-" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(chooser, answers_the_chosen_files_full_path_or_nothing) {
  const fs::path file = dir / "보고서 final.txt";
  std::ofstream(file) << "x";

  struct answer_case {
    const char* name;
    int response;
    std::optional<std::string> expected;
  };
  const answer_case cases[] = {
      {"chosen", GTK_RESPONSE_ACCEPT, file.string()},
      {"closed", GTK_RESPONSE_DELETE_EVENT, std::nullopt},
      {"cancelled", GTK_RESPONSE_CANCEL, std::nullopt},
  };
  for (const auto& c : cases) {
    bool answered = false;
    int calls = 0;
    std::optional<std::string> got;
    corvane::platform::choose_file("첨부할 파일 고르기", [&](std::optional<std::string> path) {
      answered = true;
      ++calls;
      got = std::move(path);
    });
    GtkWidget* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr) << c.name;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "첨부할 파일 고르기");
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), file.c_str());
    // The dialog selects the file once it has read the folder.
    spin_until([&] {
      char* now = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      const bool ready = now && file == now;
      g_free(now);
      return ready;
    });
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(spin_until([&] { return answered; })) << c.name;
    EXPECT_EQ(got, c.expected) << c.name;
    // Whatever else the dialog does as it goes away must not answer a second time.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    spin_until([&] { return std::chrono::steady_clock::now() > settle; });
    EXPECT_EQ(calls, 1) << c.name;
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
