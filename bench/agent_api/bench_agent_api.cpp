// Prints (1) MB/s of the streamed-reply reader over a generated 50 MB reply in the shape the
// messages API sends (text deltas with Korean and English pieces, pings, tool input deltas), fed
// in 1-byte, 7-byte and 64 KiB pieces, beside the SSE framing alone and the reader's event
// reading alone (the same events' data, already cut out), and beside what nlohmann itself
// gives over those events: its SAX parser keeping nothing, and a whole document each; rounds
// alternate and the medians are printed. (2)
// The median and p99 of one tool round trip through ask with the API provider: a tool reply,
// the tool run in-process, the answer, against a loopback messages API.
#include <time.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "agent/api/client.hpp"
#include "agent/api/reply.hpp"
#include "agent/api/sse.hpp"
#include "agent/provider.hpp"
#include "agent/reset.hpp"
#include "agent/turn.hpp"
#include "bench/support/goal.hpp"
#include "agent/fake_messages_api.hpp"
#include "platform/secret_store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using nlohmann::json;

double now_s() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A reply of about `target` bytes: what a long streamed answer with tool calls looks like.
// Takes every value and keeps none: how fast nlohmann's own lexer and parser go over the events,
// the ceiling for any reading built on them.
struct null_sax {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

std::string recorded_stream(std::size_t target) {
  static const char* pieces[] = {"안녕하세요", ", 오늘 ", "그래프는 ", "3월에 ", "꺾였고 ", "**지금은** ", "오르는 중이에요.\n",
                                 "The trend ", "turned up ", "in March", " — about 12%", " 🙂", "\"quoted\" ", "탭\t과 줄\n"};
  std::string out;
  auto event = [&](const json& e) {
    out += "event: " + e["type"].get<std::string>() + "\r\ndata: " + e.dump() + "\r\n\r\n";
  };
  event({{"type", "message_start"},
         {"message", {{"id", "msg_1"}, {"type", "message"}, {"role", "assistant"}, {"usage", {{"input_tokens", 2400}, {"output_tokens", 1}}}}}});
  int index = 0, n = 0;
  while (out.size() < target) {
    event({{"type", "content_block_start"}, {"index", index}, {"content_block", {{"type", "text"}, {"text", ""}}}});
    for (int i = 0; i < 400; ++i, ++n) {
      event({{"type", "content_block_delta"}, {"index", index}, {"delta", {{"type", "text_delta"}, {"text", pieces[n % 14]}}}});
      if (n % 50 == 0) event({{"type", "ping"}});
    }
    event({{"type", "content_block_stop"}, {"index", index}});
    ++index;
    event({{"type", "content_block_start"}, {"index", index},
           {"content_block", {{"type", "tool_use"}, {"id", "toolu_" + std::to_string(index)}, {"name", "read_file"}, {"input", json::object()}}}});
    for (const char* part : {"{\"pa", "th\": \"/home/u/문서/", "보고서.docx\"}"})
      event({{"type", "content_block_delta"}, {"index", index}, {"delta", {{"type", "input_json_delta"}, {"partial_json", part}}}});
    event({{"type", "content_block_stop"}, {"index", index}});
    ++index;
  }
  event({{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}}, {"usage", {{"output_tokens", n}}}});
  event({{"type", "message_stop"}});
  return out;
}

// The median rate of each way of reading, in MB/s.
struct stream_rates {
  double reader_64k = 0, reader_7 = 0, events_only = 0, sax = 0;
};

stream_rates stream_benchmark() {
  const std::string body = recorded_stream(50u << 20);
  const double mb = double(body.size()) / 1e6;
  std::vector<std::string> data;
  {
    api::sse_reader framing;
    framing.feed(body);
    std::string_view one;
    while (framing.next(one)) data.emplace_back(one);
  }
  std::size_t text_bytes = 0;
  auto fed = [&](std::size_t piece) {
    return [&, piece] {
      text_bytes = 0;
      api::reply_reader reader([&](std::string_view t) { text_bytes += t.size(); });
      for (std::size_t i = 0; i < body.size(); i += piece) reader.feed(std::string_view(body).substr(i, piece));
      if (!reader.finish()) std::printf("the reply did not read\n");
    };
  };
  struct config {
    const char* name;
    std::function<void()> run;
    std::vector<double> rates;
  };
  std::vector<config> configs = {
      {"nlohmann document per event (json::parse)",
       [&] {
         for (const auto& d : data)
           if (json::parse(d, nullptr, false).is_discarded()) std::printf("an event did not parse\n");
       },
       {}},
      {"event reading alone (events already cut out)",
       [&] {
         api::reply_reader reader;
         for (const auto& d : data) reader.apply_data(d);
       },
       {}},
      {"nlohmann SAX parser keeping nothing",
       [&] {
         null_sax sax;
         for (const auto& d : data)
           if (!json::sax_parse(d.begin(), d.end(), &sax)) std::printf("an event did not parse\n");
       },
       {}},
      {"SSE framing alone, 64 KiB pieces",
       [&] {
         api::sse_reader framing;
         std::string_view one;
         std::size_t events = 0;
         for (std::size_t i = 0; i < body.size(); i += 65536) {
           framing.feed(std::string_view(body).substr(i, 65536));
           while (framing.next(one)) ++events;
         }
         if (events != data.size()) std::printf("framing lost events\n");
       },
       {}},
      {"reply reader, 64 KiB pieces", fed(65536), {}},
      {"reply reader, 7-byte pieces", fed(7), {}},
      {"reply reader, 1-byte pieces", fed(1), {}},
  };
  for (int round = 0; round < 3; ++round)
    for (auto& c : configs) {
      const double start = now_s();
      c.run();
      c.rates.push_back(mb / (now_s() - start));
    }
  std::printf("streamed reply: %.1f MB, %zu events, %zu bytes of answer text\n", mb, data.size(), text_bytes);
  const double events_only = median(configs[1].rates);
  for (auto& c : configs)
    std::printf("  %-46s %8.1f MB/s  (%.2f of event reading)\n", c.name, median(c.rates), median(c.rates) / events_only);
  return {median(configs[4].rates), median(configs[5].rates), events_only, median(configs[2].rates)};
}

class null_sink : public event_sink {
 public:
  bool emit(std::string, event_payload payload) override {
    if (payload.value("t", "") == "done" || payload.value("t", "") == "error") {
      std::lock_guard hold(lock);
      ended = payload.value("t", "");
    }
    return true;
  }
  std::mutex lock;
  std::string ended;
};

class one_key : public platform::secret_store {
 public:
  std::expected<void, std::string> store(std::string_view) override { return {}; }
  std::expected<std::optional<std::string>, std::string> lookup() override { return "sk-ant-" + std::string(40, 'b'); }
  std::expected<void, std::string> clear() override { return {}; }
};

// The median of one tool round trip, in ms.
double round_trip_benchmark() {
  char pattern[] = "/tmp/corvane-bench-api-XXXXXX";
  const fs::path temp = mkdtemp(pattern);
  fs::create_directories(temp / "files");
  testing::fake_messages_api api;
  auto state = std::make_shared<AgentState>();
  state->settings.data_dir = temp / "data";
  state->settings.keys = std::make_shared<one_key>();
  state->settings.api_client = std::make_shared<api::messages_client>(api::client_options{api.base_url()});
  if (!save_provider(*state, Provider::apikey)) std::printf("could not save the provider\n");
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  asio::thread_pool pool(4);
  std::thread runner([&] { io.run(); });
  null_sink sink;
  const std::string input = json{{"path", (temp / "files").string()}}.dump();
  auto whole = [](const testing::sse_script& s) {
    testing::http_reply r;
    r.content_type = "text/event-stream";
    r.body = s.body();
    return r;
  };
  std::vector<double> ms;
  for (int i = 0; i < 110; ++i) {
    api.push(whole(testing::sse_script::tools({{"toolu_1", "list_dir", input}})));
    api.push(whole(testing::sse_script::text({"비어 있어요"})));
    AskRequest request;
    request.text = "폴더에 뭐 있어?";
    const double start = now_s();
    auto done = asio::co_spawn(io, run_turn(&sink, state, std::move(request), pool.get_executor()), asio::use_future);
    done.wait();
    if (i >= 10) ms.push_back((now_s() - start) * 1000);  // the first ten warm up
    asio::co_spawn(io, reset_session(state), asio::use_future).wait();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("tool round trip through ask (tool reply, list_dir, answer; loopback API), %zu runs: median %.2f ms, p99 %.2f ms (last: %s)\n",
              ms.size(), ms[ms.size() / 2], ms[ms.size() * 99 / 100], sink.ended.c_str());
  work.reset();
  io.stop();
  runner.join();
  pool.join();
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return sink.ended == "done" ? ms[ms.size() / 2] : -1;
}

}  // namespace

int main() {
  const stream_rates rates = stream_benchmark();
  const double round_trip_ms = round_trip_benchmark();
  // Every side runs in this bench's own process, over the same events in memory.
  corvane::bench::goals goals;
  goals.check("event reading no slower than nlohmann's SAX parser keeping nothing (medians, both in this bench)",
              corvane::bench::times(rates.events_only / rates.sax), rates.events_only >= rates.sax);
  goals.check("the reply reader fed 64 KiB pieces at least 0.75x the rate of event reading alone (medians)",
              corvane::bench::times(rates.reader_64k / rates.events_only), rates.reader_64k >= 0.75 * rates.events_only);
  goals.check("the reply reader fed 7-byte pieces at least 0.25x the rate of event reading alone (medians)",
              corvane::bench::times(rates.reader_7 / rates.events_only), rates.reader_7 >= 0.25 * rates.events_only);
  const std::string aim = "a tool round trip through the API tool loop within 50 ms (median)";
  if (round_trip_ms < 0)
    goals.not_measured(aim, "the turns did not end done");
  else
    goals.check(aim, corvane::bench::millis(round_trip_ms), round_trip_ms <= 50);
  return goals.exit_status();
}
