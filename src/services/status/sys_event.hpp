#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/event_sink.hpp"

namespace corvane::status {

struct power_event {
  bool ac = false;
  std::uint8_t pct = 0;
  bool battery = false;
  bool operator==(const power_event&) const = default;
};
struct audio_event {
  std::string name;
};
struct volume_event {
  float level = 0;
  bool muted = false;
};
struct privacy_event {
  std::vector<std::string> mic;
  std::vector<std::string> cam;
  bool operator==(const privacy_event&) const = default;
};
struct download_event {
  std::string state;  // "start" or "done"
  std::string name;
  std::string path;
};

using SysEvent = std::variant<power_event, audio_event, volume_event, privacy_event, download_event>;

// {"kind": ..., fields in their order}.
event_payload to_json(const SysEvent& event);

}  // namespace corvane::status
