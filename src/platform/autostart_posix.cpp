/*
 * Uses the Desktop Entry implementation with folders taken from the environment.
 */
#include "platform/autostart.h"

namespace tavelin {

std::unique_ptr<Autostart> MakeAutostart(const std::filesystem::path& program) {
    return MakeXdgAutostart(XdgAutostartDirs::FromEnvironment(), program);
}

}  // namespace tavelin
