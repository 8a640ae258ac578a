// Document writing speed: a 1 MB Markdown report (headings, lists, 200 tables) to .docx and
// .hwpx, and 2000 × 60 cells to .xlsx; the same Markdown through pandoc to .docx in the same
// run. Both sides start the same way, as a child process per document, alternating round by
// round; medians are printed with the ratio. Fails when ours is not at least 10× faster than
// pandoc. With "write KIND IN OUT" it is that child: it writes one document and exits.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "docgen/document.hpp"
#include "docgen/xlsx_writer.hpp"

extern char** environ;

namespace {

using namespace corvane::docgen;
using clock_type = std::chrono::steady_clock;

constexpr int rounds = 5;

// Words from a fixed pseudo-random sequence, so the text compresses like prose.
class words {
 public:
  std::string next(int count) {
    static constexpr const char* pool[] = {"보고서", "매출", "분기", "고객", "계획", "결과", "the", "report",
                                           "growth", "다음", "회의", "정리", "데이터", "시장", "plan", "목표"};
    std::string out;
    for (int i = 0; i < count; ++i) {
      state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
      if (i > 0) out += ' ';
      out += pool[(state_ >> 33) % std::size(pool)];
    }
    return out;
  }

 private:
  unsigned long long state_ = 42;
};

std::string report_markdown(std::size_t target_bytes) {
  words w;
  std::string md;
  for (int section = 0; md.size() < target_bytes; ++section) {
    md += fmt::format("# {} {}\n## {}\n", section + 1, w.next(3), w.next(4));
    for (int i = 0; i < 6; ++i) md += w.next(25) + " **" + w.next(2) + "** " + w.next(10) + "\n";
    md += "- " + w.next(6) + "\n  - " + w.next(5) + "\n1. " + w.next(6) + "\n2) " + w.next(4) + "\n";
    // 200 tables over the whole document: one in each section while they last.
    if (section < 200) {
      md += "| 항목 | 값 | 비고 | 담당 |\n|---|---:|---|---|\n";
      for (int r = 0; r < 8; ++r) md += fmt::format("| {} | {} | {} | {} |\n", w.next(2), r * 137, w.next(3), w.next(1));
    }
    md += "### " + w.next(2) + "\n";
  }
  return md;
}

int write_one(const std::string& kind, const std::string& in, const std::string& out) {
  if (kind == "xlsx") {
    SheetRows rows(2000, std::vector<std::string>(60));
    words w;
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < 60; ++c) rows[r][c] = c % 3 == 0 ? w.next(2) : std::to_string(r * 60 + c);
    return make_xlsx(out, rows) ? 0 : 1;
  }
  std::ifstream file(in, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(file), {});
  const auto made = make_document({kind == "docx" ? "make_docx" : "make_hwpx", {}, "벤치마크", text, out});
  if (!made) std::fprintf(stderr, "%s\n", made.error().c_str());
  return made ? 0 : 1;
}

// Wall time of one child process from spawn to exit; negative when it failed.
double timed_run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = clock_type::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "write") return write_one(argv[2], argv[3], argv[4]);

  char tmpl[] = "/tmp/corvane-docgen-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const std::filesystem::path dir = tmpl;
  const auto markdown = report_markdown(1 << 20);
  const auto in = (dir / "report.md").string();
  std::ofstream(in, std::ios::binary) << markdown;
  std::size_t tables = 0;
  for (auto at = markdown.find("| 항목 |"); at != std::string::npos; at = markdown.find("| 항목 |", at + 1)) ++tables;
  fmt::print("input: {:.2f} MB of Markdown, {} tables\n", double(markdown.size()) / (1 << 20), tables);

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const bool have_pandoc = std::system("command -v pandoc >/dev/null 2>&1") == 0;
  std::vector<double> docx, hwpx, xlsx, pandoc;
  for (int round = 0; round < rounds; ++round) {
    docx.push_back(timed_run({self, "write", "docx", in, (dir / "ours.docx").string()}));
    if (have_pandoc) pandoc.push_back(timed_run({"pandoc", "-f", "markdown", "-t", "docx", "-o", (dir / "pandoc.docx").string(), in}));
    hwpx.push_back(timed_run({self, "write", "hwpx", in, (dir / "ours.hwpx").string()}));
    xlsx.push_back(timed_run({self, "write", "xlsx", in, (dir / "ours.xlsx").string()}));
  }
  const auto failed = [](const std::vector<double>& v) { return std::any_of(v.begin(), v.end(), [](double s) { return s < 0; }); };
  int status = 0;
  if (failed(docx) || failed(hwpx) || failed(xlsx) || failed(pandoc)) {
    fmt::print(stderr, "a run failed\n");
    status = 1;
  }
  fmt::print("markdown → docx (ours):   {:8.1f} ms median of {}\n", median(docx) * 1e3, rounds);
  fmt::print("markdown → hwpx (ours):   {:8.1f} ms\n", median(hwpx) * 1e3);
  fmt::print("2000 × 60 cells → xlsx:   {:8.1f} ms\n", median(xlsx) * 1e3);
  if (have_pandoc) {
    const double ratio = median(pandoc) / median(docx);
    fmt::print("markdown → docx (pandoc): {:8.1f} ms\n", median(pandoc) * 1e3);
    fmt::print("ours is {:.1f}× faster than pandoc (goal: at least 10×)\n", ratio);
    if (ratio < 10) status = 1;
  } else {
    fmt::print("pandoc is not installed: no comparison\n");
  }
  std::filesystem::remove_all(dir);
  return status;
}
