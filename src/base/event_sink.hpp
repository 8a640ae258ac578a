#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace corvane {

// Payloads keep their members in the order they were built: records such as agent events go to
// the page in field order, with their tag first.
using event_payload = nlohmann::ordered_json;

// Where the core sends page events ("corvane://agent", "corvane://toggle", ...). The framework's
// app handle implements it; tests hand in a recording fake. emit may be called from any
// thread; events reach the page in each sender's order. It returns false when the event could
// not be queued (the app is going down); most callers ignore that.
class event_sink {
 public:
  virtual ~event_sink() = default;
  virtual bool emit(std::string name, event_payload payload) = 0;
};

}  // namespace corvane
