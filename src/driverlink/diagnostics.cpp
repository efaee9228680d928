#include "driverlink/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavelin {

namespace {

bool Quiet() {
    static const bool quiet = [] {
        const char* value = std::getenv("TAVELIN_QUIET");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return quiet;
}

}  // namespace

void DiagnosticPrintf(const char* format, ...) {
    if (Quiet()) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void DiagnosticLine(std::string_view text) {
    if (Quiet()) return;
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

}  // namespace tavelin
