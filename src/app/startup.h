#pragma once
// The program's start-up, in order: the world and the UI package (only read), the single-instance
// decision, then driver package, settings directory, translation and "config.xml", settings
// files, the main window and the event loop, then the teardown. A second start ends at the
// single-instance decision, before it has changed anything. Tests drive the steps one by one in
// their own QApplication; the executable runs them all through RunProgram.
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include "app/file_dialogs.h"
#include "app/language.h"
#include "app/main_dlg.h"
#include "app/message_boxes.h"
#include "app/single_instance.h"
#include "app/ui_package.h"
#include "keyboard/program_state.h"
#include "platform/platform.h"

namespace tavelin::app {

struct StartupOptions {
    // The command line after the program's name, word by word, as the system handed it over.
    std::vector<std::string> arguments;
    // The world to run in; null: the one $TAVELIN_PLATFORM names (MakePlatform).
    std::shared_ptr<Platform> platform;
    // Where the single-instance lock and socket live; empty: the user's runtime directory.
    QString instanceDirectory;
    // How the windows ask the user; null: the standard message boxes and file dialogs. Not
    // owned; they must outlive the start-up.
    IMessageBoxes* messageBoxes = nullptr;
    IFileDialogs* fileDialogs = nullptr;
};

// True only for a command line of exactly the one word "-hid".
bool StartsHidden(const std::vector<std::string>& arguments);

class Startup : public QObject {
    Q_OBJECT
public:
    explicit Startup(StartupOptions options);
    ~Startup() override;  // the teardown, in order

    // Everything before the single-instance decision: the world and the UI package, which names
    // the instance. Writes nothing and touches no device. False (with a reason) only when the
    // world cannot be made; a package that does not open is used as it comes.
    bool Prepare(QString* error = nullptr);
    // The single-instance decision: false when another instance runs (it has been asked to show
    // its window); the program then ends with 0.
    bool AcquireInstance();
    // The one instance's preparation: the program's state over the settings directory, the driver
    // package and the release of the virtual device's keys, the style, "config.xml" and its
    // language, the settings files.
    void Load();
    // Creates and initialises the main window and shows it unless the command line was "-hid".
    // False when the layout cannot be loaded.
    bool CreateMainWindow(QString* error = nullptr);
    // Runs the event loop until the main window is destroyed; at once when it already is.
    int Run();

    CMainDlg* mainWindow() const { return mainWindow_.get(); }
    Platform& platform() const { return *platform_; }
    // The program's state (after Load): what the main window and everything below it work on.
    ProgramState& state() const { return *state_; }
    const UiPackage& package() const { return package_; }
    const QString& instanceName() const { return instanceName_; }
    bool startsHidden() const { return StartsHidden(options_.arguments); }

private:
    IMessageBoxes& boxes() const { return options_.messageBoxes ? *options_.messageBoxes : StandardMessageBoxes(); }
    IFileDialogs& files() const { return options_.fileDialogs ? *options_.fileDialogs : StandardFileDialogs(); }

    StartupOptions options_;
    std::shared_ptr<Platform> platform_;
    UiPackage package_;
    std::unique_ptr<TranslatorManager> translators_;
    std::unique_ptr<ProgramState> state_;
    QString instanceName_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<CMainDlg> mainWindow_;
    QStringList setAside_;  // what start-up did with settings files it could not read
};

// The whole program: start-up, loop and teardown; the process's exit code.
int RunProgram(int argc, char** argv);

}  // namespace tavelin::app
