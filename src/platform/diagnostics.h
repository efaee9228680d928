#pragma once
// The diagnostic lines the device layer prints on standard output (UTF-8). Nothing reads them;
// TAVELIN_QUIET=1 in the environment silences them. Tests may capture them instead.
#include <functional>
#include <string>

namespace tavelin {

// Prints one printf-style diagnostic (the format carries its own "\n").
void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While set, diagnostics go to `sink` instead of standard output (and regardless of
// TAVELIN_QUIET); an empty function restores standard output. For tests.
void SetDiagnosticSink(std::function<void(const std::string&)> sink);

}  // namespace tavelin
