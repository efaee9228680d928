/*
 * Formats each diagnostic line and routes it either to the sink that SetDiagnosticSink installed
 * or, when diagnostics are on, to standard error. The sink and the on flag are function-local
 * statics, made on first use; the sink is read and called under SinkMutex.
 */
#include "platform/diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tavelin {
namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

// Read from the environment once, on first use; only the exact value "1" turns it on.
// EnableDiagnostics can turn it on later, but nothing turns it off.
std::atomic<bool>& Enabled() {
    static std::atomic<bool> enabled = [] {
        const char* value = std::getenv("TAVELIN_DEBUG");
        return value && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

}  // namespace

void EnableDiagnostics() { Enabled() = true; }

void Diagnostic(const char* format, ...) {
    // The sink is checked under the lock before formatting, so a silent process never formats
    // anything.
    bool sinkSet;
    {
        std::lock_guard lock(SinkMutex());
        sinkSet = static_cast<bool>(Sink());
    }
    if (!sinkSet && !Enabled()) return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the full length, not the stored one. For a 600-character line, n is 600,
    // the buffer holds 511 characters and a NUL, and the line keeps those 511.
    std::string line(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
    // The sink is called with this non-recursive mutex held. A sink that calls Diagnostic or
    // SetDiagnosticSink would lock it again.
    std::lock_guard lock(SinkMutex());
    if (Sink()) {
        Sink()(line);
        return;
    }
    if (!Enabled()) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void SetDiagnosticSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

}  // namespace tavelin
