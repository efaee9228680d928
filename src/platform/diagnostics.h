#pragma once
// The diagnostic lines of the device layer (UTF-8): silent unless asked for, with
// TAVELIN_DEBUG=1 in the environment or EnableDiagnostics (tavelinctl --verbose); then they go
// to standard error, never into a command's output. Tests may capture them instead.
#include <functional>
#include <string>

namespace tavelin {

// Prints one printf-style diagnostic (the format carries its own "\n") when diagnostics are on.
void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Turns the diagnostics on for the rest of the process.
void EnableDiagnostics();

// While set, diagnostics go to `sink` (whether or not they are on); an empty function restores
// the default. For tests.
void SetDiagnosticSink(std::function<void(const std::string&)> sink);

}  // namespace tavelin
