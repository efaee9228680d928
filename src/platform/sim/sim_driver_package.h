#pragma once
// The simulated driver package as a user's machine has it after the program's first start: the
// vhidflt daemon (its real logic over a simulated kernel), its virtual HID device plugged into the
// sim world, the installer, and the system input they feed. A test can start without it (installed = false) and let the
// installation put it in place.
#include <memory>
#include <string>

#include "memory_input_backend.h"
#include "platform/sim/sim_package_tool.h"
#include "platform/sim/sim_system_input.h"
#include "platform/sim/sim_vhidflt.h"
#include "platform/sim/sim_world.h"

namespace tavelin {

struct SimDriverPackage {
    // A package in a world of its own, with no keyboard plugged in.
    explicit SimDriverPackage(bool installed = true) : SimDriverPackage(std::make_shared<SimWorld>(), installed) {}

    explicit SimDriverPackage(std::shared_ptr<SimWorld> simWorld, bool installed = true,
                              std::string programDirectory = "/opt/TavelinTools/", std::string architecture = "x64")
        : world(std::move(simWorld)),
          system(std::make_shared<SimSystemInput>()),
          filter(std::make_shared<SimVhidflt>(system, installed)),
          virtualDevice(std::make_shared<SimVirtualDevice>(filter, system)),
          tool(std::make_shared<SimPackageTool>(world, filter, virtualDevice, std::move(programDirectory),
                                                std::move(architecture))) {
        std::weak_ptr<SimVirtualDevice> device = virtualDevice;
        filter->kernel().SetReportSink(
            [device](std::span<const uint8_t> report) {
                if (auto alive = device.lock()) alive->OnInputReport(report);
            },
            [device] {
                if (auto alive = device.lock()) alive->OnDestroyed();
            });
        if (installed) world->AddDevice(virtualDevice);
    }

    std::shared_ptr<SimWorld> world;
    std::shared_ptr<SimSystemInput> system;
    std::shared_ptr<SimVhidflt> filter;  // the daemon, as the program's capture driver
    std::shared_ptr<SimVirtualDevice> virtualDevice;
    std::shared_ptr<SimPackageTool> tool;
};

}  // namespace tavelin
