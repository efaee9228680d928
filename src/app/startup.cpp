#include "app/startup.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include "app/message_boxes.h"
#include "app/simulator_window.h"
#include "app/window_chrome.h"
#include "driverlink/driver_installation.h"
#include "platform/diagnostics.h"
#include "platform/select/platform_select.h"
#include "settings/settings_directory.h"

namespace tavelin::app {

bool StartsHidden(const std::vector<std::string>& arguments) {
    return arguments.size() == 1 && arguments[0] == "-hid";
}

Startup::Startup(StartupOptions options) : options_(std::move(options)) {}

Startup::~Startup() {
    mainWindow_.reset();
    translators_.reset();
    state_.reset();
    instance_.reset();
}

bool Startup::Prepare(QString* error) {
    platform_ = options_.platform;
    if (!platform_) {
        std::string reason;
        platform_ = MakePlatform({}, &reason);
        if (!platform_) {
            if (error) *error = QString::fromStdString(reason);
            return false;
        }
    }
    // The package is read only: it names the instance.
    QString packageError;
    if (!package_.Open(ApplicationDirectory() + QStringLiteral("/uires"), &packageError))
        qWarning("UI package: %s", qPrintable(packageError));
    return true;
}

void Startup::Load() {
    // The settings files live in the settings directory; one named relative to nothing (a relative
    // $TAVELIN_HOME) lies in the program's own directory, as it always has.
    std::filesystem::path settings = SettingsDirectory();
    if (settings.is_relative()) settings = std::filesystem::path(ApplicationDirectory().toStdU16String()) / settings;
    state_ = std::make_unique<ProgramState>(settings, SystemClock());

    // The driver package is installed when the virtual device is missing, and nothing the virtual
    // device may still hold from an earlier run stays pressed. An installed program came with the
    // system package, which installed and runs the service: it only looks for the virtual device
    // and never asks for administrator rights. Only the one instance does this: the keys held
    // down on the virtual device may be a running instance's.
    VHidev& vhidev = state_->vhidev;
    vhidev.UsePort(platform_->hid);
    if (RunsInstalled()) vhidev.OpenVirtualDevice();
    else InstallDrivers(vhidev, *platform_->processes, {}, platform_->driver.get());
    vhidev.ReleaseAll();

    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyleSheet(package_.StyleSheet());
        app->setWindowIcon(QIcon(package_.FilePath(QStringLiteral("ICON:ICON_LOGO"))));
    }

    // The interface language comes from "config.xml"; English when it says nothing else.
    // It is installed through the translator manager, which the main window's language switch
    // uses to replace it; the switch is never written back.
    translators_ = std::make_unique<TranslatorManager>();
    state_->LoadConfig();
    InstallLanguage(*translators_, package_, state_->config.chinese);

    // A settings file that is there but cannot be read is kept under a new name before anything
    // saves over it, and the user is told once where it went.
    for (const std::string& line : state_->LoadSettings()) setAside_ << QString::fromStdString(line);
    for (const QString& line : setAside_) qWarning("%s", qPrintable(line));
}

bool Startup::AcquireInstance() {
    instanceName_ = package_.String(0);
    if (instanceName_.isEmpty()) instanceName_ = QStringLiteral("TavelinTools");
    instance_ = std::make_unique<SingleInstance>(instanceName_, options_.instanceDirectory);
    if (!instance_->Acquire()) return false;
    connect(instance_.get(), &SingleInstance::RestoreRequested, this, [this] {
        // Every top-level window that carries the instance's property comes to the front.
        const QByteArray property = instanceName_.toUtf8();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->property(property.constData()).toInt() == 1 && mainWindow_ && window == mainWindow_->Window())
                mainWindow_->BringToFront();
    });
    return true;
}

bool Startup::CreateMainWindow(QString* error) {
    mainWindow_ = std::make_unique<CMainDlg>(*platform_, *state_, instanceName_, boxes(), files());
    if (!mainWindow_->Create(package_, *translators_, error)) return false;
    mainWindow_->Initialise();
    QWidget* window = mainWindow_->Window();
    if (!window) return true;  // no keyboard: warned and gone
    // Inside the screen's available area at any scale, its size kept whatever its texts say.
    PlaceInsideArea(window, window->screen() ? window->screen()->availableGeometry() : QRect());
    if (!startsHidden()) window->show();
    if (!setAside_.isEmpty()) {
        const QString text = setAside_.join(QStringLiteral("\n\n"));
        setAside_.clear();
        QTimer::singleShot(0, window, [this, window, text] {
            boxes().Show(window, QStringLiteral("TavelinTools"), text, MessageBoxButtons::Ok);
        });
    }
    return true;
}

int Startup::Run() {
    if (!mainWindow_ || mainWindow_->IsWindowDestroyed()) return 0;
    connect(mainWindow_.get(), &CMainDlg::WindowDestroyed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return QCoreApplication::exec();
}

int RunProgram(int argc, char** argv) {
    // The command line as given, before Qt takes its own options out of it.
    StartupOptions options;
    for (int i = 1; i < argc; ++i) options.arguments.emplace_back(argv[i]);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the window may sit hidden in the tray

    int result = 0;
    {
        Startup startup(std::move(options));
        QString error;
        if (!startup.Prepare(&error)) {
            std::fprintf(stderr, "TavelinTools: %s\n", qPrintable(error));
            return 2;
        }
        // A second start touches nothing: it asks the running instance to show its window and ends.
        if (!startup.AcquireInstance()) return 0;
        startup.Load();
        if (!startup.CreateMainWindow(&error)) {
            std::fprintf(stderr, "TavelinTools: %s\n", qPrintable(error));
            return 1;
        }
        std::unique_ptr<SimulatorWindow> simulator;
        CMainDlg* main = startup.mainWindow();
        const SimPlatform* sim = AsSimPlatform(startup.platform());
        if (sim && main->Window() && qEnvironmentVariable("TAVELIN_SIMULATOR") != QLatin1String("0")) {
            simulator = std::make_unique<SimulatorWindow>(sim->simWorld, sim->simDriver, main->Window());
            simulator->ShowBeside(main->Window());
        }
        // For measuring start-up: end as soon as the window has been shown.
        if (qEnvironmentVariable("TAVELIN_QUIT_WHEN_SHOWN") == QLatin1String("1") && main->Window())
            QTimer::singleShot(0, main, [main] { main->DestroyWindow(); });
        result = startup.Run();
        simulator.reset();
    }
    return result;
}

}  // namespace tavelin::app
