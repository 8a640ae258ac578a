// Text extraction speed on large generated documents, each against the least the machine needs
// for it, alternating rounds, medians with their spread and the ratio:
// - a docx with tens of megabytes of body XML: our reader as a small program of its own against
//   one that only has libzip inflate the same entry (the floor; the reader stops at its output
//   stop, so a large document costs what its first part costs), both whole processes started
//   the same way, and against docx2txt; and a docx whose text ends just under the stop, which
//   the reader scans whole;
// - an HWP 5.0 file with a large compressed body section: the reader in process against zlib
//   inflating the same section alone;
// - an xlsx whose numbers all carry number formats, in process against the same workbook with
//   the general format everywhere: the cost of applying the formats;
// - HWP files of thousands of empty sections, where the cost is finding the sections: the
//   benchmark fails when doubling the count more than doubles the time.
// Run the release build for numbers that count. The two programs of the docx comparisons lie in
// helpers/ beside this one: attach_extract PATH writes PATH's text out, attach_inflate PATH ENTRY
// inflates ENTRY of PATH and throws it away.
#include <time.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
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

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// One in-process run of `work` (which returns the size of what it produced, 0 for a failure) as
// a comparison side: its wall and CPU times.
template <typename F>
auto in_process(F& work) {
  return [&work]() -> std::optional<corvane::bench::process_time> {
    const auto start = clock_type::now();
    const double cpu_start = cpu_seconds();
    if (work() == 0) return std::nullopt;
    return corvane::bench::process_time{std::chrono::duration<double>(clock_type::now() - start).count(),
                                         cpu_seconds() - cpu_start};
  };
}

void print_goal(const std::optional<std::pair<corvane::bench::side, corvane::bench::side>>& ran, double goal,
                const char* floor) {
  if (!ran) return;
  const double ratio = ran->first.median_wall() / ran->second.median_wall();
  std::printf("    goal: at most %.1fx %s's wall time: %s (%.2fx)\n", goal, floor, ratio <= goal ? "held" : "NOT held",
              ratio);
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

// A workbook of `rows` rows of six numbers, each cell in the style of its column: styles 1 to 6
// carry a currency, a percent, separators with decimals, leading zeros, an elapsed time and a
// negative section; with `formatted` false every style is the general format.
std::vector<corvane::testing::zip_entry> number_workbook(size_t rows, bool formatted) {
  constexpr const char* codes[] = {"[$₩-412]#,##0", "0.0%", "#,##0.00", "00000", "[h]:mm:ss",
                                   "#,##0 \"원\";(#,##0 \"원\");\"-\""};
  std::string formats, styles = R"(<xf numFmtId="0"/>)";
  for (int i = 0; i < 6; ++i) {
    std::string code;
    for (const char c : std::string_view(codes[i])) code += c == '"' ? std::string("&quot;") : std::string(1, c);
    formats += fmt::format(R"(<numFmt numFmtId="{}" formatCode="{}"/>)", 164 + i, code);
    styles += fmt::format(R"(<xf numFmtId="{}"/>)", formatted ? 164 + i : 0);
  }
  std::string sheet = "<worksheet><sheetData>";
  for (size_t r = 1; r <= rows; ++r) {
    sheet += fmt::format(R"(<row r="{}">)", r);
    const double values[] = {double(r * 1500), double(r % 1000) / 997.0, double(r) * 1234.567, double(r % 90000),
                             double(r % 500) / 48.0, double(r % 7) * 1000.0 - 3000.0};
    for (int c = 0; c < 6; ++c) sheet += fmt::format(R"(<c r="{}{}" s="{}"><v>{}</v></c>)", char('A' + c), r, c + 1, values[c]);
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  return {{"xl/styles.xml", "<styleSheet><numFmts>" + formats + "</numFmts><cellXfs>" + styles + "</cellXfs></styleSheet>"},
          {"xl/worksheets/sheet1.xml", sheet}};
}

std::string hwp_section(size_t paragraphs) {
  words w;
  std::string section;
  for (size_t i = 0; i < paragraphs; ++i) {
    std::u16string text;
    for (int k = 0; k < 10; ++k) text += w.next_utf16() + u" ";
    text += hwp::control(9);
    for (int k = 0; k < 6; ++k) text += w.next_utf16() + u" ";
    // Body paragraphs stand at the top level, their records one below, as Hangul writes them.
    section += hwp::para(text, 0);
    section += hwp::record(68, std::string(40, '\x01'), 1);  // a character-shape record
  }
  return section;
}

}  // namespace

// zlib inflating a raw deflate stream to its end, the floor of the HWP section.
size_t inflate_raw(std::string_view packed) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return 0;
  std::vector<unsigned char> buffer(256 * 1024);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  size_t total = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer.data();
    z.avail_out = uInt(buffer.size());
    status = inflate(&z, Z_NO_FLUSH);
    total += buffer.size() - z.avail_out;
  }
  inflateEnd(&z);
  return status == Z_STREAM_END ? total : 0;
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  corvane::testing::temp_dir dir;
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  const std::string helpers = std::filesystem::path(self).parent_path() / "helpers";
  const std::string extract = helpers + "/attach_extract", inflate = helpers + "/attach_inflate";
  using corvane::bench::compare;
  using corvane::bench::compare_processes;

  const auto write_docx = [&](const std::string& name, const std::string& body) {
    const std::string path = dir / name;
    corvane::testing::make_zip(path, {{"[Content_Types].xml", "<Types/>"},
                                      {"_rels/.rels", "<Relationships/>"},
                                      {"word/_rels/document.xml.rels", "<Relationships/>"},
                                      {"word/document.xml", body}});
    return path;
  };
  // A large docx: one body entry of tens of megabytes, far past the output stop.
  {
    const std::string body = word_body(130'000);
    const std::string docx = write_docx("large.docx", body);
    std::printf("docx: %.1f MB of body XML, %.1f MB file\n", double(body.size()) / 1e6,
                double(corvane::testing::slurp(docx).size()) / 1e6);
    const std::vector<std::string> ours = {extract, docx};
    print_goal(compare_processes("text against inflating the entry alone", ours, "inflate",
                                 {inflate, docx, "word/document.xml"}, 11),
               1.5, "inflating the entry alone");
    compare_processes("text against the same read from a copy of the whole file in memory", ours, "in memory",
                      {extract, "--memory", docx}, 11);
    compare_processes("text against docx2txt", ours, "docx2txt", {"docx2txt", docx, "-"}, 7);
  }
  // A docx whose text ends just under the stop: read and scanned to its end.
  {
    // The text grows with the paragraphs: 97 % of the stop, from the text of a thousand.
    const auto sample = corvane::attach::package_text(write_docx("under.docx", word_body(1000)), "docx");
    if (!sample) return 1;
    const auto paragraphs = size_t(0.97 * double(corvane::attach::package_output_stop) * 1000 / double(sample->size()));
    const std::string body = word_body(paragraphs);
    const std::string docx = write_docx("under.docx", body);
    std::printf("docx: %.1f MB of body XML whose text ends just under the output stop\n", double(body.size()) / 1e6);
    print_goal(compare_processes("text against inflating the entry alone", {extract, docx}, "inflate",
                                 {inflate, docx, "word/document.xml"}, 11),
               1.5, "inflating the entry alone");
  }

  // A workbook whose text ends under the output stop, read whole: the formats against none.
  {
    const std::string formatted = dir / "formatted.xlsx", general = dir / "general.xlsx";
    corvane::testing::make_zip(formatted, number_workbook(3000, true));
    corvane::testing::make_zip(general, number_workbook(3000, false));
    const auto text_size = [](const std::string& path) {
      const auto text = corvane::attach::package_text(path, "xlsx");
      return text ? text->size() : 0;
    };
    std::printf("xlsx: 3000 rows of six numbers, %zu bytes of text with their formats, %zu without\n",
                text_size(formatted), text_size(general));
    auto formatted_work = [&] { return text_size(formatted); };
    auto general_work = [&] { return text_size(general); };
    print_goal(compare("numbers through their formats against the general format (in process)",
                       in_process(formatted_work), "general", in_process(general_work), 11),
               1.5, "the general format");
  }

  // HWP: one large compressed section, walked whole before the output stop is tested.
  const std::string section = hwp_section(220'000);
  const std::string packed = corvane::testing::deflate_raw(section);
  const std::string hwp_file = corvane::testing::make_cfb(
      {{"FileHeader", hwp::file_header(hwp::compressed)}, {"BodyText/Section0", packed}});
  std::printf("hwp: %.1f MB section (raw), %.1f MB file\n", double(section.size()) / 1e6,
              double(hwp_file.size()) / 1e6);
  // The reader stops taking text once it has far more than reaches the model, but inflates the
  // section to its end to refuse a damaged one.
  auto hwp_work = [&] {
    auto text = corvane::attach::hwp_text_from(hwp_file);
    return text ? text->size() : 0;
  };
  auto inflate_work = [&] { return inflate_raw(packed); };
  compare("hwp_text against inflating the section alone (in process)", in_process(hwp_work), "inflate",
          in_process(inflate_work), 7);
  auto walk_work = [&] {
    std::string out;
    corvane::attach::walk_hwp_records(section, out);
    return out.size();
  };
  compare("the record walk of the whole section against inflating it (in process)", in_process(walk_work),
          "inflate", in_process(inflate_work), 7);

  // HWP: thousands of empty sections, where the cost is finding the sections, not reading them;
  // the time must grow with the count, not faster. A linear reader's time still grows a little
  // faster than its count as its tables outgrow each cache, and a loaded machine adds noise, so
  // the growth is taken over three doublings and allowed 15 % above 2x; a reader that looks
  // sections up by walking a list grows 4x a doubling.
  constexpr int hwp_rounds = 15;
  std::printf("hwp: empty compressed sections, read from a file, median of %d runs\n", hwp_rounds);
  std::vector<double> medians;
  const std::vector<uint32_t> counts = {4000, 8000, 16000, 32000};
  for (const uint32_t count : counts) {
    const std::string path = dir / fmt::format("sections-{}.hwp", count);
    corvane::testing::make_cfb_file(
        path, hwp::sectioned_document(count, hwp::compressed, [](uint32_t) { return std::u16string(); }));
    std::vector<double> wall, cpu;
    for (int i = 0; i < hwp_rounds; ++i) {
      const auto start = clock_type::now();
      const double cpu_start = cpu_seconds();
      auto text = corvane::attach::hwp_text(path);
      cpu.push_back(cpu_seconds() - cpu_start);
      wall.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
      if (!text && text.error().empty()) return 1;
    }
    const double c = corvane::bench::median(cpu);
    std::printf("  %5u sections  %.2f MB file  wall median %7.2f ms (min %7.2f, max %7.2f)  cpu median %7.2f ms", count,
                double(corvane::testing::slurp(path).size()) / 1e6, corvane::bench::median(wall) * 1e3,
                *std::min_element(wall.begin(), wall.end()) * 1e3, *std::max_element(wall.begin(), wall.end()) * 1e3,
                c * 1e3);
    if (!medians.empty()) std::printf("  %.2fx the half count's cpu", c / medians.back());
    std::printf("\n");
    medians.push_back(c);
  }
  const double per_doubling = std::pow(medians.back() / medians.front(), 1.0 / double(counts.size() - 1));
  const bool linear = per_doubling <= 2.0 * 1.15;
  std::printf("    goal: doubling the sections at most doubles the time (15 %% allowed for caches and noise): %s "
              "(%.2fx a doubling, %u to %u sections)\n",
              linear ? "held" : "NOT held", per_doubling, counts.front(), counts.back());
  if (!linear) return 1;
  return 0;
}
