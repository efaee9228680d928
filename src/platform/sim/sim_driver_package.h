#pragma once
// The simulated driver package as a user's machine has it: the capture driver, the virtual HID
// device, the installer, and the system input they feed. Installed by default, as after the
// program's first start; a test can start without it.
#include <memory>
#include <string>

#include "platform/sim/sim_filter_driver.h"
#include "platform/sim/sim_package_tool.h"
#include "platform/sim/sim_system_input.h"
#include "platform/sim/sim_virtual_hid_device.h"

namespace tavelin {

struct SimDriverPackage {
    explicit SimDriverPackage(bool installed = true, std::string programDirectory = "/opt/TavelinTools/",
                              std::string architecture = "x64")
        : system(std::make_shared<SimSystemInput>()),
          filter(std::make_shared<SimFilterDriver>(system, installed)),
          virtualDevice(std::make_shared<SimVirtualHidDevice>(system, installed)),
          tool(std::make_shared<SimPackageTool>(filter, virtualDevice, std::move(programDirectory),
                                                std::move(architecture))) {}

    std::shared_ptr<SimSystemInput> system;
    std::shared_ptr<SimFilterDriver> filter;
    std::shared_ptr<SimVirtualHidDevice> virtualDevice;
    std::shared_ptr<SimPackageTool> tool;
};

}  // namespace tavelin
