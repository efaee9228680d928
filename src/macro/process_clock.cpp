#include "macro/process_clock.h"

namespace tavelin {

namespace {
// Made during static initialisation, so the count starts with the program.
const ProcessClock processClock;
}  // namespace

const ProcessClock& ProcessClock::Instance() { return processClock; }

}  // namespace tavelin
