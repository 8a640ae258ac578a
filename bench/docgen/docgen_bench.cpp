// Document writing speed: a 1 MB Markdown report (headings, paragraphs, lists, 200 tables) to
// .docx and .hwpx, and 2000 × 60 cells to .xlsx; the same Markdown through pandoc (as GitHub
// Markdown, which reads the same blocks ours does) to .docx in the same run. Before any timing the
// two .docx files are checked to hold the same paragraphs and tables. Every side is a child
// process per document, alternating round by round; medians, their spread and the ratio are
// printed. Every run writes a file of its own. Fails when ours is not at least 10× faster than pandoc, or when the two documents
// differ. With "write KIND IN OUT" it is that child: it writes one document and exits.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "attach/xml_text.hpp"
#include "bench/support/goal.hpp"
#include "bench/support/process_timing.hpp"
#include "docgen/document.hpp"
#include "docgen/xlsx_writer.hpp"

namespace {

using namespace corvane::docgen;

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

// Every block is followed by a blank line, so a CommonMark reader sees the blocks ours sees
// (without them, lines run together into one paragraph there).
std::string report_markdown(std::size_t target_bytes) {
  words w;
  std::string md;
  for (int section = 0; md.size() < target_bytes; ++section) {
    md += fmt::format("# {} {}\n\n## {}\n\n", section + 1, w.next(3), w.next(4));
    for (int i = 0; i < 6; ++i) md += w.next(25) + " **" + w.next(2) + "** " + w.next(10) + "\n\n";
    md += "- " + w.next(6) + "\n  - " + w.next(5) + "\n\n1. " + w.next(6) + "\n2. " + w.next(4) + "\n\n";
    // 200 tables over the whole document: one in each section while they last.
    if (section < 200) {
      md += "| 항목 | 값 | 비고 | 담당 |\n|---|---:|---|---|\n";
      for (int r = 0; r < 8; ++r) md += fmt::format("| {} | {} | {} | {} |\n", w.next(2), r * 137, w.next(3), w.next(1));
      md += "\n";
    }
    md += "### " + w.next(2) + "\n\n";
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
  // No title: pandoc is given none either.
  const auto made = make_document({kind == "docx" ? "make_docx" : "make_hwpx", {}, "", text, out});
  if (!made) std::fprintf(stderr, "%s\n", made.error().c_str());
  return made ? 0 : 1;
}

// What a .docx holds, for the check that both sides wrote the same document: its tables and
// the text of every paragraph (table cells included), a list item's number taken off (pandoc
// numbers lists by their style, ours writes the number).
struct docx_content {
  std::size_t tables = 0;
  std::vector<std::string> paragraphs;
};

std::optional<docx_content> read_docx(const std::string& path) {
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  if (!za) return std::nullopt;
  std::string xml;
  if (zip_file_t* f = zip_fopen(za, "word/document.xml", 0)) {
    char buffer[65536];
    for (zip_int64_t n; (n = zip_fread(f, buffer, sizeof buffer)) > 0;) xml.append(buffer, std::size_t(n));
    zip_fclose(f);
  }
  zip_discard(za);
  if (xml.empty()) return std::nullopt;
  docx_content content;
  for (auto at = xml.find("<w:tbl>"); at != std::string::npos; at = xml.find("<w:tbl>", at + 1)) ++content.tables;
  std::string text;
  corvane::attach::scan_markup(xml, text);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string::npos && line.compare(digits, 2, ". ") == 0) line.erase(0, digits + 2);
    if (!line.empty()) content.paragraphs.push_back(std::move(line));
  }
  return content;
}

// Both documents hold the same tables and paragraphs, or the comparison would time different work.
bool same_documents(const std::string& ours, const std::string& theirs) {
  const auto a = read_docx(ours), b = read_docx(theirs);
  if (!a || !b) {
    std::printf("a document could not be read back\n");
    return false;
  }
  std::printf("documents: ours %zu paragraphs and %zu tables, pandoc's %zu paragraphs and %zu tables\n",
              a->paragraphs.size(), a->tables, b->paragraphs.size(), b->tables);
  if (a->tables != b->tables) return false;
  const auto [x, y] = std::ranges::mismatch(a->paragraphs, b->paragraphs);
  if (x == a->paragraphs.end() && y == b->paragraphs.end()) return true;
  std::printf("first different paragraph (#%td): ours \"%s\", pandoc's \"%s\"\n", x - a->paragraphs.begin(),
              x == a->paragraphs.end() ? "" : x->c_str(), y == b->paragraphs.end() ? "" : y->c_str());
  return false;
}

// A path in `dir` no run has written yet: every round writes a new document, as the app's
// writers replace an existing file only by moving it to the trash first, which a bench has none of.
std::string fresh_path(const std::filesystem::path& dir, const char* stem, const char* extension) {
  static int written = 0;
  return (dir / fmt::format("{}-{}.{}", stem, ++written, extension)).string();
}

// One run of `self write KIND IN` to a new file in `dir`.
std::optional<corvane::bench::process_time> time_write(const std::string& self, const char* kind,
                                                       const std::string& in, const std::filesystem::path& dir) {
  return corvane::bench::time_process({self, "write", kind, in, fresh_path(dir, "ours", kind)});
}

// Medians and spread of one side that has no other side to compare with.
bool time_alone(const char* what, const std::string& self, const char* kind, const std::string& in,
                const std::filesystem::path& dir) {
  corvane::bench::side s{"ours", {}, {}};
  for (int i = 0; i < corvane::bench::min_rounds; ++i) {
    const auto t = time_write(self, kind, in, dir);
    if (!t) {
      std::printf("  %s: failed to run\n", what);
      return false;
    }
    s.wall.push_back(t->wall), s.cpu.push_back(t->cpu);
  }
  std::printf("  %s, %d rounds:\n", what, corvane::bench::min_rounds);
  s.print();
  return true;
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
  const auto pandoc = [&](const std::string& out) {
    return corvane::bench::time_process({"pandoc", "-f", "gfm", "-t", "docx", "-o", out, in});
  };
  int status = 0;
  corvane::bench::goals goals;
  constexpr double goal_speed_up = 10;
  const std::string aim = "markdown → docx at least 10× faster than pandoc (median wall times, both whole processes)";
  if (std::system("command -v pandoc >/dev/null 2>&1") != 0) {
    goals.not_measured(aim, "pandoc is not installed");
  } else if (!corvane::bench::time_process({self, "write", "docx", in, (dir / "check.docx").string()}) ||
             !pandoc((dir / "pandoc-check.docx").string()) ||
             !same_documents((dir / "check.docx").string(), (dir / "pandoc-check.docx").string())) {
    goals.not_measured(aim, "the two documents differ, or one was not written");
  } else if (const auto ran = corvane::bench::compare(
                 "markdown → docx", [&] { return time_write(self, "docx", in, dir); }, "pandoc",
                 [&] { return pandoc(fresh_path(dir, "pandoc", "docx")); }, 7)) {
    const double faster = ran->second.median_wall() / ran->first.median_wall();
    goals.check(aim, fmt::format("{:.1f}× faster", faster), faster >= goal_speed_up);
  } else {
    goals.not_measured(aim, "a side failed to run");
  }
  if (!time_alone("markdown → hwpx", self, "hwpx", in, dir) || !time_alone("2000 × 60 cells → xlsx", self, "xlsx", in, dir))
    status = 1;
  std::filesystem::remove_all(dir);
  return status != 0 ? status : goals.exit_status();
}
