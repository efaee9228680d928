// ledeffect.xml and sidemodel.xml from any bytes: every value read lies in its range, and what is
// read saves to bytes that read back to the same values and the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/lighting_profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    tavelin::EffectProfile effects;
    effects.LoadFromBytes(bytes);
    if (effects.Current() < 0 || effects.Current() > tavelin::EffectProfile::kCount) std::abort();
    for (const tavelin::EffectEntry& e : effects.effects)
        if (e.brightness > 5 || e.speed > 4 || e.direction > 1) std::abort();
    tavelin::EffectProfile effectsAgain;
    if (!effectsAgain.LoadFromBytes(effects.Serialize())) std::abort();
    if (effectsAgain.effects != effects.effects || effectsAgain.Current() != effects.Current()) std::abort();

    tavelin::SideLightProfile side;
    side.LoadFromBytes(bytes);
    if (side.Current() < 0 || side.Current() > tavelin::SideLightProfile::kCount) std::abort();
    for (const tavelin::SideModeEntry& m : side.modes)
        if (m.Brightness() > 7) std::abort();
    tavelin::SideLightProfile sideAgain;
    if (!sideAgain.LoadFromBytes(side.Serialize()) || sideAgain.Serialize() != side.Serialize()) std::abort();
    return 0;
}
