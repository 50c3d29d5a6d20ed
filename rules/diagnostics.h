// Diagnostic lines of the legality code. Silent unless a sink is installed:
// building a line costs nothing while no sink is set.
#pragma once

#include <functional>
#include <string_view>

namespace quatrane::rules {

using DiagnosticSink = std::function<void(std::string_view line)>;

// Installed once at start-up (before any thread uses the rules); an empty
// function switches the lines off again.
void set_diagnostic_sink(DiagnosticSink sink);
bool diagnostics_enabled();
void emit_diagnostic(std::string_view line);

}  // namespace quatrane::rules
