// Saves pictures of the macro window, one per tab, with a small macro library and the catalogues
// of the given config.xml, of the answer to an import, of a message box, and of the main window with its keyboard pulled out
// (on the simulated keyboard), in the language of the given translation. tools/screenshots runs it
// on the offscreen platform.
//   macro_window_shots <uires directory> <en|cn> <output prefix> <config.xml>
// writes <prefix>-macro.png, <prefix>-single.png, <prefix>-function.png, <prefix>-combination.png,
// <prefix>-import.png (the answer to an import), <prefix>-message.png and <prefix>-disconnected.png.
#include <cstdio>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>

#include "app/file_dialogs.h"
#include "app/macro_record_dlg.h"
#include "app/message_boxes.h"
#include "app/startup.h"
#include "macro/macro_exchange.h"
#include "platform/select/platform_select.h"
#include "platform/sim/sim_world.h"
#include "app/ui_loader.h"
#include "app/window_chrome.h"
#include "app/ui_package.h"
#include "platform/sim/sim_vhidflt.h"
#include "settings/device_config.h"

using namespace tavelin;
using namespace tavelin::app;

int main(int argc, char** argv) {
    // The offscreen platform remarks on every frameless window; nothing to act on here.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.contains(QLatin1String("propagateSizeHints"))) previous(type, context, message);
    });
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: macro_window_shots <uires directory> <en|cn> <output prefix> <config.xml>\n");
        return 2;
    }
    UiPackage package;
    QString error;
    if (!package.Open(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "macro_window_shots: %s\n", qPrintable(error));
        return 1;
    }
    const bool chinese = QString::fromLatin1(argv[2]) == QLatin1String("cn");
    QTranslator translator;
    if (translator.load(package.FilePath(chinese ? QStringLiteral("translator:lang_cn") : QStringLiteral("translator:lang_en"))))
        QApplication::installTranslator(&translator);
    app.setStyleSheet(package.StyleSheet());

    DeviceConfig::Instance().Load(std::filesystem::path(argv[4]));
    QTemporaryDir home;
    MacroStore store;
    store.path = home.filePath(QStringLiteral("macro.xml")).toStdString();
    store.groups.push_back({"Group 0", {}});
    store.groups.push_back({"Combo", {}});
    store.groups.push_back({"Group 2", {}});
    MacroGroup& combo = store.groups[1];
    combo.AppendItem(0x70004, 1, 35, "A");
    combo.AppendItem(0x70004, 0, 20, "A");
    combo.AppendItem(0x700E1, 1, 12, "Left Shift");
    combo.AppendItem(0x70005, 1, 40, "B");
    combo.AppendItem(0x70005, 0, 8, "B");
    combo.AppendItem(0x700E1, 0, 0, "Left Shift");
    store.group = 1;
    store.mode = 1;
    store.delay = 20;
    store.repeat = 3;
    store.skcode = 0x70029;
    store.media = 0;
    store.function = 1;

    SimVhidflt driver;
    FilterMonitor channel(driver);
    const std::map<int32_t, std::wstring> keys{{0x39, L"Caps Lock"}};
    const char* const names[4] = {"macro", "single", "function", "combination"};
    // Absolute: the program's start-up below makes its own folder the current one.
    const QString prefix = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
    auto save = [&](QWidget* widget, const char* name) {
        const QString file = QStringLiteral("%1-%2.png").arg(prefix, QString::fromLatin1(name));
        if (!widget->grab().save(file)) {
            std::fprintf(stderr, "macro_window_shots: cannot write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s\n", qPrintable(file));
        return true;
    };
    for (int tab = 0; tab < 4; ++tab) {
        store.type = tab;
        MacroRecordDlg dialog(channel, store, keys, package);
        dialog.show();
        dialog.adjustSize();
        if (tab == 0) {
            dialog.itemAdapter().SelectRow(2);
            dialog.itemAdapter().OnHeaderClicked(3);
        }
        QApplication::processEvents();
        if (!save(&dialog, names[tab])) return 1;
    }

    // The answer to an import whose group names were partly taken, as the macro window gives it.
    {
        const QString library = home.filePath(QStringLiteral("shared-library.xml"));
        MacroStore shared;
        shared.groups.push_back({"Combo", combo.items});
        shared.groups.push_back({"Copy and paste", combo.items});
        std::string reason;
        if (!ExportMacroLibrary(shared, library.toStdString(), &reason)) {
            std::fprintf(stderr, "macro_window_shots: %s\n", reason.c_str());
            return 1;
        }
        struct Chooser final : IFileDialogs {
            QString file;
            QString ChooseFileToOpen(QWidget*, const QString&, const QString&) override { return file; }
            QString ChooseFileToSave(QWidget*, const QString&, const QString&, const QString&) override { return file; }
        } chooser;
        chooser.file = library;
        // The box is pictured instead of waiting for a click.
        struct Picturing final : IMessageBoxes {
            std::function<bool(QWidget*)> save;
            bool saved = false;
            MessageBoxAnswer Show(QWidget* owner, const QString& caption, const QString& text, MessageBoxButtons buttons) override {
                Picture(MakeMessageBox(owner, caption, text, buttons));
                return MessageBoxAnswer::Ok;
            }
            void ShowInformation(QWidget* owner, const QString& caption, const QString& text) override {
                Picture(MakeMessageBox(owner, caption, text, MessageBoxButtons::Ok, true));
            }
            void Picture(std::unique_ptr<QMessageBox> shown) {
                shown->show();
                QApplication::processEvents();
                saved = save(shown.get());
            }
        } picturing;
        picturing.save = [&](QWidget* widget) { return save(widget, "import"); };
        store.type = 0;
        MacroRecordDlg dialog(channel, store, keys, package, nullptr, ProcessClock::Instance(), picturing, chooser);
        dialog.show();
        QApplication::processEvents();
        if (auto* import = dialog.findChild<QAbstractButton*>(QStringLiteral("groupImport"))) import->click();
        if (!picturing.saved) return 1;
    }

    // The factory restore's question, as the program asks it.
    auto box = MakeMessageBox(nullptr, QCoreApplication::translate("", "Warning"),
                              QCoreApplication::translate("", "All settings will be restored, are you sure you want to continue?"),
                              MessageBoxButtons::OkCancel);
    box->show();
    QApplication::processEvents();
    if (!save(box.get(), "message")) return 1;
    box.reset();

    // The main window on the simulated keyboard, which is then pulled out.
    QFile config(home.filePath(QStringLiteral("config.xml")));
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(chinese ? "<local language=\"cn\"/>\n" : "<local language=\"en\"/>\n") < 0)
        return 1;
    config.close();
    qputenv("TAVELIN_HOME", home.path().toUtf8());
    OverrideApplicationDirectory(QFileInfo(QString::fromLocal8Bit(argv[1])).absolutePath());
    StartupOptions options;
    options.platform = MakePlatform("sim-wired");
    options.instanceDirectory = home.path();
    const std::shared_ptr<Platform> platform = options.platform;
    Startup startup(std::move(options));
    bool started = startup.Prepare(&error) && startup.AcquireInstance();
    if (started) {
        startup.Load();
        started = startup.CreateMainWindow(&error) && startup.mainWindow()->Window();
    }
    if (!started) {
        std::fprintf(stderr, "macro_window_shots: %s\n", qPrintable(error));
        return 1;
    }
    // Sized as on the screens of the other pictures (2600x1400, or 1600x1000 at 200 %), not on
    // the offscreen platform's small one.
    QWidget* window = startup.mainWindow()->Window();
    const qreal ratio = window->devicePixelRatioF();
    PlaceInsideArea(window, ratio > 1 ? QRect(0, 0, int(1600 / ratio), int(1000 / ratio)) : QRect(0, 0, 2600, 1400));
    QApplication::processEvents();
    platform->simWorld->RemoveDevice(platform->simWorld->wiredKeyboard);
    // The notice, then the layout changes it brings.
    QApplication::processEvents();
    QApplication::processEvents();
    return save(startup.mainWindow()->Window(), "disconnected") ? 0 : 1;
}
