// record.xml from any bytes: the store never crashes, and what it reads saves to bytes that read
// back to the same assignments and the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "macro/assignment_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tavelin::AssignmentStore store;
    if (!store.LoadFromBytes(bytes)) return 0;
    const std::string saved = store.Serialize();
    auto list = store.Entries();
    tavelin::AssignmentStore again;
    if (!again.LoadFromBytes(saved)) std::abort();
    if (*again.Entries() != *list || again.Serialize() != saved) std::abort();
    // Removing the first entry's code removes exactly one entry.
    if (list->empty()) return 0;
    if (!store.Remove(list->front().code) || store.Count() != list->size() - 1) std::abort();
    return 0;
}
