#pragma once
// Diagnostic lines of the driver link on standard output; nothing reads them. TAVELIN_QUIET=1 in
// the environment silences them.
#include <string_view>

namespace tavelin {

// printf-style text written as it is (the format carries its own line feeds).
void DiagnosticPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// `text` and a line feed.
void DiagnosticLine(std::string_view text);

}  // namespace tavelin
