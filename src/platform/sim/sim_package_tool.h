#pragma once
// The simulated driver package's installer, behind the process port. It records every start and
// carries out the two verbs on the sim world: "install <inf> root\vhidev" installs the capture
// driver and plugs the virtual HID device in; "remove root\vhidev" takes the virtual HID device
// away.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process_runner.h"
#include "platform/sim/sim_vhidflt.h"
#include "platform/sim/sim_world.h"

namespace tavelin {

class SimPackageTool final : public ProcessRunner {
public:
    SimPackageTool(std::shared_ptr<SimWorld> world, std::shared_ptr<SimVhidflt> filter,
                   std::shared_ptr<SimVirtualDevice> virtualDevice, std::string programDirectory,
                   std::string architecture = "x64");

    bool RunAndWait(const std::string& application, const std::string& commandLine,
                    int* exitCode = nullptr, std::string* error = nullptr) override;
    std::string ProgramDirectory() override { return programDirectory_; }
    std::string DriverArchitecture() override { return architecture_; }

    struct Run {
        std::string application;
        std::string commandLine;
        bool operator==(const Run&) const = default;
    };
    // Every start asked for, in order (also those that could not start).
    std::vector<Run> Runs() const;
    // Whether the tool can be started at all (false: as if it were missing).
    void SetStartable(bool startable);
    // Whether an install does its work (false: it runs and exits 1, installing nothing).
    void SetInstallWorks(bool works);

private:
    std::shared_ptr<SimWorld> world_;
    std::shared_ptr<SimVhidflt> filter_;
    std::shared_ptr<SimVirtualDevice> virtualDevice_;
    const std::string programDirectory_;
    const std::string architecture_;
    mutable std::mutex mutex_;
    std::vector<Run> runs_;
    bool startable_ = true;
    bool installWorks_ = true;
};

}  // namespace tavelin
