#include "rules/diagnostics.h"

#include <atomic>
#include <string>
#include <utility>

namespace quatrane::rules {

namespace {

// The one sink of the process. It is installed at start-up before threads
// run; the flag makes the "is anyone listening" test cheap for hot paths.
struct SinkSlot {
  DiagnosticSink sink;
  std::atomic<bool> enabled{false};
};

SinkSlot& slot() {
  static SinkSlot instance;
  return instance;
}

}  // namespace

void set_diagnostic_sink(DiagnosticSink sink) {
  SinkSlot& s = slot();
  s.enabled.store(false, std::memory_order_release);
  s.sink = std::move(sink);
  s.enabled.store(static_cast<bool>(s.sink), std::memory_order_release);
}

bool diagnostics_enabled() {
  return slot().enabled.load(std::memory_order_acquire);
}

void emit_diagnostic(std::string_view line) {
  SinkSlot& s = slot();
  if (s.enabled.load(std::memory_order_acquire) && s.sink) s.sink(line);
}

}  // namespace quatrane::rules
