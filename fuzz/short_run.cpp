// The short fuzz runs of the test build: a fuzz target linked with this file in place of
// libFuzzer, so scripts/test fuzzes every parser with the GCC sanitizer build it already has
// instead of compiling the app a second time with clang. It runs every kept input (seeds and
// former failures), then mutates them at random for the seconds it is given. There is no
// coverage feedback: that is what the long libFuzzer runs of scripts/fuzz are for; this catches
// a parser that breaks on inputs near the ones kept.
//
//   short_run [--seconds N] [--seed N] [--dict FILE] [--timeout S] DIR...
//
// A finding (sanitizer report, failed property, uncaught exception, an input running longer
// than the time-out) prints the input in base64 and ends the process with a failure.
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// The input under test, for the report a dying process prints. Written before each run; read
// only from the death paths.
const bytes* current = nullptr;

// Plain write(2) calls: this also runs inside a signal handler.
void print_current(const char* why) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto say = [](const char* text, std::size_t n) { (void)!write(STDERR_FILENO, text, n); };
  say("short run: ", 11);
  say(why, std::strlen(why));
  const char* tail = "; failing input (base64): ";
  say(tail, std::strlen(tail));
  if (current != nullptr) {
    const bytes& in = *current;
    char out[256];
    std::size_t used = 0;
    for (std::size_t i = 0; i < in.size(); i += 3) {
      const std::uint32_t n = (std::uint32_t(in[i]) << 16) | (i + 1 < in.size() ? std::uint32_t(in[i + 1]) << 8 : 0) |
                              (i + 2 < in.size() ? in[i + 2] : 0);
      out[used++] = alphabet[(n >> 18) & 63];
      out[used++] = alphabet[(n >> 12) & 63];
      out[used++] = i + 1 < in.size() ? alphabet[(n >> 6) & 63] : '=';
      out[used++] = i + 2 < in.size() ? alphabet[n & 63] : '=';
      if (used + 4 > sizeof out) {
        say(out, used);
        used = 0;
      }
    }
    say(out, used);
  }
  say("\n", 1);
}

// One report per death, whichever of the paths below comes first.
volatile sig_atomic_t reported = 0;

void report_once(const char* why) {
  if (reported) return;
  reported = 1;
  print_current(why);
}

void on_sanitizer_death() { report_once("sanitizer report"); }

void on_alarm(int) {
  report_once("an input ran past the time-out");
  _exit(70);
}

void on_abort(int) {
  report_once("aborted");
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
}

void run_one(const bytes& input, unsigned timeout_s) {
  current = &input;
  // Its own exact-size copy, so reading one byte past the end is a sanitizer report.
  auto* copy = static_cast<std::uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
  if (!input.empty()) std::memcpy(copy, input.data(), input.size());
  itimerval limit{};
  limit.it_value.tv_sec = timeout_s;
  setitimer(ITIMER_REAL, &limit, nullptr);
  try {
    LLVMFuzzerTestOneInput(copy, input.size());
  } catch (const std::exception& e) {
    print_current((std::string("uncaught exception: ") + e.what()).c_str());
    std::_Exit(1);
  } catch (...) {
    print_current("uncaught exception");
    std::_Exit(1);
  }
  limit.it_value.tv_sec = 0;
  setitimer(ITIMER_REAL, &limit, nullptr);
  std::free(copy);
}

bytes read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// libFuzzer's dictionary format: one "quoted" token per line, with \\, \" and \xNN escapes;
// a name and "=" may come first; # starts a comment.
std::vector<bytes> read_dictionary(const fs::path& path) {
  std::vector<bytes> tokens;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto open = line.find('"');
    const auto close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    bytes token;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close) {
        if (line[i + 1] == 'x' && i + 3 < close) {
          token.push_back(std::uint8_t(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
          i += 3;
        } else {
          token.push_back(std::uint8_t(line[++i]));
        }
      } else {
        token.push_back(std::uint8_t(line[i]));
      }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
  }
  return tokens;
}

class mutator {
 public:
  mutator(std::uint64_t seed, std::vector<bytes> dictionary, std::size_t max_size)
      : random_(seed), dictionary_(std::move(dictionary)), max_size_(max_size) {}

  bytes mutate(const bytes& from, const bytes& other) {
    bytes out = from;
    const int steps = int(pick(4)) + 1;
    for (int i = 0; i < steps; ++i) step(out, other);
    if (out.size() > max_size_) out.resize(max_size_);
    return out;
  }

 private:
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::size_t(random_() % n); }

  void step(bytes& out, const bytes& other) {
    static const std::uint8_t interesting[] = {0, 1, 0x7f, 0x80, 0xff, '"', '\\', '\n', '\r', '{', '}', '[', ']', ':', ','};
    switch (pick(9)) {
      case 0:  // flip a bit
        if (!out.empty()) out[pick(out.size())] ^= std::uint8_t(1u << pick(8));
        break;
      case 1:  // set a byte to a value parsers care about
        if (!out.empty()) out[pick(out.size())] = interesting[pick(std::size(interesting))];
        break;
      case 2:  // insert a random byte
        out.insert(out.begin() + std::ptrdiff_t(pick(out.size() + 1)), std::uint8_t(random_()));
        break;
      case 3:  // erase a run
        if (!out.empty()) {
          const std::size_t at = pick(out.size());
          out.erase(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + 1 + pick(std::min<std::size_t>(out.size() - at, 16))));
        }
        break;
      case 4:  // repeat a run
        if (!out.empty()) {
          const std::size_t at = pick(out.size()), n = 1 + pick(std::min<std::size_t>(out.size() - at, 64));
          const bytes run(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + n));
          out.insert(out.begin() + std::ptrdiff_t(pick(out.size() + 1)), run.begin(), run.end());
        }
        break;
      case 5:  // cut the end off
        out.resize(pick(out.size() + 1));
        break;
      case 6:  // splice in a piece of another input
        if (!other.empty()) {
          const std::size_t at = pick(other.size()), n = 1 + pick(other.size() - at);
          out.insert(out.begin() + std::ptrdiff_t(pick(out.size() + 1)), other.begin() + std::ptrdiff_t(at),
                     other.begin() + std::ptrdiff_t(at + n));
        }
        break;
      default:  // a keyword of the format
        if (!dictionary_.empty()) {
          const bytes& token = dictionary_[pick(dictionary_.size())];
          const std::size_t at = pick(out.size() + 1);
          if (pick(2) == 0 || at + token.size() > out.size()) {
            out.insert(out.begin() + std::ptrdiff_t(at), token.begin(), token.end());
          } else {
            std::copy(token.begin(), token.end(), out.begin() + std::ptrdiff_t(at));
          }
        } else if (!out.empty()) {
          out[pick(out.size())] = std::uint8_t(random_());
        }
        break;
    }
  }

  std::mt19937_64 random_;
  std::vector<bytes> dictionary_;
  std::size_t max_size_;
};

}  // namespace

// Called by the undefined-behaviour runtime at each report; it ends the process right after
// without the death callback.
extern "C" void __ubsan_on_report() { report_once("undefined behaviour"); }

int main(int argc, char** argv) {
  double seconds = 5;
  unsigned timeout_s = 10;
  std::uint64_t seed = std::random_device{}();
  fs::path dictionary;
  std::vector<fs::path> dirs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--seconds" && has_value) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--seed" && has_value) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--dict" && has_value) {
      dictionary = argv[++i];
    } else if (arg == "--timeout" && has_value) {
      timeout_s = unsigned(std::atoi(argv[++i]));
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "short run: unknown option %s\n", arg.c_str());
      return 2;
    } else {
      dirs.emplace_back(arg);
    }
  }
  __sanitizer_set_death_callback(on_sanitizer_death);
  signal(SIGALRM, on_alarm);
  signal(SIGABRT, on_abort);

  std::printf("short run: seed %llu\n", static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  std::vector<fs::path> files;
  for (const auto& dir : dirs) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<bytes> pool;
  std::size_t largest = 0;
  for (const auto& file : files) {
    pool.push_back(read_whole(file));
    largest = std::max(largest, pool.back().size());
    run_one(pool.back(), timeout_s);
  }
  if (pool.empty()) pool.emplace_back();
  std::printf("short run: %zu kept inputs ran\n", files.size());

  mutator change(seed, dictionary.empty() ? std::vector<bytes>{} : read_dictionary(dictionary), std::max<std::size_t>(largest, 4096));
  std::mt19937_64 choose(seed ^ 0x9e3779b97f4a7c15ull);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::uint64_t runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    const bytes next = change.mutate(pool[choose() % pool.size()], pool[choose() % pool.size()]);
    run_one(next, timeout_s);
    ++runs;
  }
  std::printf("short run: %llu new inputs in %.0f s, no finding\n", static_cast<unsigned long long>(runs), seconds);
  return 0;
}
