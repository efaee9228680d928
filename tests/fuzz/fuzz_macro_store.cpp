// macro.xml from any bytes: the store never crashes, and what it reads saves to bytes that read
// back to the same library and the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "macro/macro_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tavelin::MacroStore store;
    if (!store.LoadFromBytes(bytes)) return 0;
    const std::string saved = store.Serialize();
    tavelin::MacroStore again;
    if (!again.LoadFromBytes(saved)) std::abort();
    if (again.groups != store.groups || again.Serialize() != saved) std::abort();
    // The group operations stay within bounds whatever was read.
    store.Group(-1);
    if (store.GroupCount() > 0) {
        tavelin::MacroGroup& group = *store.Group(0);
        group.MoveDown(0);
        group.MoveUp(group.ItemCount() - 1);
        group.DeleteItem(group.ItemCount() / 2);
    }
    return 0;
}
