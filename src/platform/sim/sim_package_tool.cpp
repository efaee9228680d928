/*
 * Implements ProcessRunner as the simulated driver installer. Each RunAndWait is logged, then the
 * command line is split and matched against the remove and install verbs, which act on the shared
 * SimWorld, SimVhidflt and SimVirtualDevice. mutex_ guards only the run log and the two switches.
 * The world is changed after the lock is released.
 */
#include "platform/sim/sim_package_tool.h"

namespace tavelin {

SimPackageTool::SimPackageTool(std::shared_ptr<SimWorld> world, std::shared_ptr<SimVhidflt> filter,
                               std::shared_ptr<SimVirtualDevice> virtualDevice, std::string programDirectory,
                               std::string architecture)
    : world_(std::move(world)),
      filter_(std::move(filter)),
      virtualDevice_(std::move(virtualDevice)),
      programDirectory_(std::move(programDirectory)),
      architecture_(std::move(architecture)) {}

bool SimPackageTool::RunAndWait(const std::string& application, const std::string& commandLine, int* exitCode,
                                std::string* error) {
    // Copied under the lock, so one run uses a single setting even if SetInstallWorks is called
    // during it.
    bool installWorks;
    {
        std::lock_guard lock(mutex_);
        runs_.push_back({application, commandLine});
        // A failed start stays in runs_ as well. The function returns false and leaves exitCode
        // unset.
        if (application.empty() || !startable_) {
            if (error) *error = "start " + application + ": No such file or directory";
            return false;
        }
        installWorks = installWorks_;
    }
    const auto arguments = SplitCommandLine(commandLine);
    int code = 1;  // a use the tool does not know
    // Exits 0 even when the virtual device is already gone, so removing twice succeeds.
    if (arguments.size() == 2 && arguments[0] == "remove" && arguments[1] == "root\\vhidev") {
        if (world_->IsPresent(*virtualDevice_)) {
            world_->RemoveDevice(virtualDevice_);
            virtualDevice_->Unplugged();
        }
        code = 0;
    } else if (arguments.size() == 3 && arguments[0] == "install" && arguments[2] == "root\\vhidev" && installWorks) {
        filter_->SetInstalled(true);
        virtualDevice_->Plugged();
        world_->AddDevice(virtualDevice_);
        code = 0;
    }
    if (exitCode) *exitCode = code;
    // true only means the tool ran; a verb it does not know, or an install with installWorks_ off,
    // shows up as exit code 1.
    return true;
}

std::vector<SimPackageTool::Run> SimPackageTool::Runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

void SimPackageTool::SetStartable(bool startable) {
    std::lock_guard lock(mutex_);
    startable_ = startable;
}

void SimPackageTool::SetInstallWorks(bool works) {
    std::lock_guard lock(mutex_);
    installWorks_ = works;
}

}  // namespace tavelin
