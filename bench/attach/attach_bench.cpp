// Text extraction speed on large generated documents: a docx with tens of megabytes of body
// XML (against docx2txt on the same file, in the same run, both as whole processes), an HWP 5.0
// file with a large compressed body section, and HWP files of thousands of empty sections.
// Prints the figures; run the release build for numbers that count.
//   attach_bench                 the benchmark
//   attach_bench --extract PATH  our side of the docx comparison: writes PATH's text out
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <vector>

#include "bench/support/process_timing.hpp"

#include "attach/attach.hpp"
#include "attach/hwp_records.hpp"
#include "attach/hwp_text.hpp"
#include "attach/package_text.hpp"
#include "tests/attach/fixtures.hpp"

namespace {

namespace hwp = corvane::testing::hwp;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Best wall and CPU times (user + system) of `runs` calls; CPU time is the steadier figure on
// a busy machine. `work` returns the size of what it produced.
struct timing {
  double wall = 1e30, cpu = 1e30;
  size_t produced = 0;
};
template <typename F>
timing best_of(int runs, F&& work) {
  timing t;
  for (int i = 0; i < runs; ++i) {
    const auto start = clock_type::now();
    const double cpu_start = cpu_seconds();
    t.produced = work();
    t.cpu = std::min(t.cpu, cpu_seconds() - cpu_start);
    t.wall = std::min(t.wall, seconds_since(start));
  }
  return t;
}

// Words drawn by a fixed pseudo-random sequence, so the text compresses like prose rather
// than like one repeated line (which would make inflating unrealistically cheap).
class words {
 public:
  std::string next_utf8() { return std::string(list_[draw() % list_.size()]); }
  std::u16string next_utf16() {
    std::u16string out;
    const std::string w = next_utf8();
    for (size_t i = 0; i < w.size();) {
      const auto b = static_cast<uint8_t>(w[i]);
      if (b < 0x80) {
        out += char16_t(b);
        i += 1;
      } else {  // the list holds one- and three-byte characters only
        out += char16_t((b & 0x0F) << 12 | (uint8_t(w[i + 1]) & 0x3F) << 6 | (uint8_t(w[i + 2]) & 0x3F));
        i += 3;
      }
    }
    return out;
  }

 private:
  uint32_t draw() { return state_ = state_ * 1664525u + 1013904223u, state_ >> 8; }
  uint32_t state_ = 12345;
  const std::vector<std::string_view> list_ = {
      "보고서", "분기", "매출", "증가", "결과", "회의", "일정", "검토", "예산", "계획",
      "the", "figures", "quarter", "revenue", "growth", "review", "schedule", "budget",
      "한글", "문서", "본문", "문단", "표", "각주", "머리말", "안내", "사항", "제출",
      "and", "of", "in", "report", "section", "table", "note", "draft", "final", "2025"};
};

std::string word_body(size_t paragraphs) {
  words w;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body>";
  for (size_t i = 0; i < paragraphs; ++i) {
    std::string run1, run2;
    for (int k = 0; k < 12; ++k) run1 += w.next_utf8() + " ";
    for (int k = 0; k < 4; ++k) run2 += w.next_utf8() + " ";
    xml += fmt::format(
        "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:pStyle w:val=\"Body\"/><w:spacing w:after=\"120\"/>"
        "</w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Malgun Gothic\" w:hAnsi=\"Malgun Gothic\"/>"
        "<w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">{}&amp; {}</w:t></w:r><w:r>"
        "<w:rPr><w:b/></w:rPr><w:t>{}</w:t></w:r><w:r><w:tab/><w:t>끝</w:t></w:r></w:p>",
        run1, i, run2);
  }
  xml += "</w:body></w:document>";
  return xml;
}

std::string hwp_section(size_t paragraphs) {
  words w;
  std::string section;
  for (size_t i = 0; i < paragraphs; ++i) {
    std::u16string text;
    for (int k = 0; k < 10; ++k) text += w.next_utf16() + u" ";
    text += hwp::control(9);
    for (int k = 0; k < 6; ++k) text += w.next_utf16() + u" ";
    section += hwp::para(text, 1);
    section += hwp::record(68, std::string(40, '\x01'), 1);  // a character-shape record
  }
  return section;
}

}  // namespace

// What docx2txt does, as a program of ours: the document's text to standard output.
int extract(const char* path) {
  auto text = corvane::attach::package_text(path, "docx");
  if (!text) return 1;
  return std::fwrite(text->data(), 1, text->size(), stdout) == text->size() ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--extract") == 0) return extract(argv[2]);
  corvane::testing::temp_dir dir;

  // docx: one large body entry, read whole (no entry limit applies to a single entry).
  const std::string body = word_body(130'000);
  const std::string docx = dir / "large.docx";
  corvane::testing::make_zip(docx,
      {{"[Content_Types].xml", "<Types/>"},
       {"_rels/.rels", "<Relationships/>"},
       {"word/_rels/document.xml.rels", "<Relationships/>"},
       {"word/document.xml", body}});
  const double xml_mb = double(body.size()) / 1e6;
  std::printf("docx: %.1f MB of body XML, %.1f MB file\n", xml_mb,
              double(corvane::testing::slurp(docx).size()) / 1e6);

  const timing ours = best_of(5, [&] {
    auto text = corvane::attach::package_text(docx, "docx");
    return text ? text->size() : 0;
  });
  std::printf("  package_text     wall %7.1f ms  cpu %7.1f ms  %5.0f MB/s of XML by cpu  (%.1f MB text)\n",
              ours.wall * 1e3, ours.cpu * 1e3, xml_mb / ours.cpu, double(ours.produced) / 1e6);
  const timing block = best_of(5, [&] {
    auto b = corvane::read_attachment(docx);
    return b ? b->dump().size() : 0;
  });
  std::printf("  read_attachment  wall %7.1f ms  cpu %7.1f ms  (with the cut and the JSON)\n",
              block.wall * 1e3, block.cpu * 1e3);

  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  corvane::bench::compare_processes("docx text", {self, "--extract", docx}, "docx2txt", {"docx2txt", docx, "-"}, 5);

  // HWP: one large compressed section, walked whole before the output stop is tested.
  const std::string section = hwp_section(220'000);
  const std::string hwp_file = corvane::testing::make_cfb(
      {{"FileHeader", hwp::file_header(hwp::compressed)},
       {"BodyText/Section0", corvane::testing::deflate_raw(section)}});
  const double section_mb = double(section.size()) / 1e6;
  std::printf("hwp: %.1f MB section (raw), %.1f MB file\n", section_mb, double(hwp_file.size()) / 1e6);
  const timing hwp_time = best_of(5, [&] {
    auto text = corvane::attach::hwp_text_from(hwp_file);
    return text ? text->size() : 0;
  });
  // The reader stops taking text once it has far more than reaches the model, but inflates
  // the section to its end to refuse a damaged one; the record walk itself is timed whole.
  std::printf("  hwp_text         wall %7.1f ms  cpu %7.1f ms  %5.0f MB/s of records by cpu  (%.1f MB text)\n",
              hwp_time.wall * 1e3, hwp_time.cpu * 1e3, section_mb / hwp_time.cpu,
              double(hwp_time.produced) / 1e6);
  const timing walk_time = best_of(5, [&] {
    std::string out;
    corvane::attach::walk_hwp_records(section, out);
    return out.size();
  });
  std::printf("  record walk      wall %7.1f ms  cpu %7.1f ms  %5.0f MB/s of records by cpu  (%.1f MB text, whole section)\n",
              walk_time.wall * 1e3, walk_time.cpu * 1e3, section_mb / walk_time.cpu,
              double(walk_time.produced) / 1e6);

  // HWP: thousands of empty sections, where the cost is finding the sections, not reading
  // them. The reader that looked every section up from the start of BodyText's children grew
  // with the cube of the count and is too slow to run here each time: its figures are this
  // loop's own output for it, measured once (release build, best of 3, on a busy machine).
  struct sections_row {
    uint32_t count;
    double before_cpu;  // seconds
  };
  constexpr sections_row sections_rows[] = {
      {1000, 0.529}, {2000, 4.94}, {4000, 41.5}, {8000, 340.2}};
  std::printf("hwp: empty compressed sections, read from a file\n");
  double previous = 0;
  for (const auto& row : sections_rows) {
    const std::string path = dir / fmt::format("sections-{}.hwp", row.count);
    corvane::testing::make_cfb_file(
        path, hwp::sectioned_document(row.count, hwp::compressed,
                                      [](uint32_t) { return std::u16string(); }));
    const timing t = best_of(3, [&] {
      auto text = corvane::attach::hwp_text(path);
      return text ? text->size() : text.error().size();
    });
    std::printf("  %5u sections  %.2f MB file  wall %7.1f ms  cpu %7.1f ms", row.count,
                double(corvane::testing::slurp(path).size()) / 1e6, t.wall * 1e3, t.cpu * 1e3);
    std::printf("  before: cpu %6.1f s (%4.0fx more)", row.before_cpu, row.before_cpu / t.cpu);
    if (previous > 0) std::printf("  %.1fx the half count's cpu", t.cpu / previous);
    std::printf("\n");
    previous = t.cpu;
  }
  return 0;
}
