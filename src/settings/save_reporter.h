#pragma once
// How a settings file that could not be written reaches the user: the code that saves hands the
// file and the store's error to one reporter, handed down to it; the window's reporter tells the
// user, the command line prints it. Saves never decide on their own how to tell anyone.
#include <filesystem>
#include <string>

namespace tavelin {

class ISaveReporter {
public:
    virtual ~ISaveReporter() = default;
    // `file` could not be written; `error` is the store's LastError() ("rename /x/macro.xml: ...").
    virtual void SaveFailed(const std::filesystem::path& file, const std::string& error) = 0;
};

// Drops every report: for stores used where nobody is there to tell (tests of other things).
ISaveReporter& IgnoredSaves();

// Passes a save's outcome on: false (and a report of `file` with `error`) when it failed.
inline bool ReportSave(bool saved, ISaveReporter& reporter, const std::filesystem::path& file, const std::string& error) {
    if (!saved) reporter.SaveFailed(file, error);
    return saved;
}

// The reason part of a store's error, without the operation and the (temporary) path before it:
// "create /x/ledeffect.xml.tmp12-0: No space left on device" gives "No space left on device".
std::string SaveFailureReason(const std::string& error);

}  // namespace tavelin
