// Saves pictures of the program on the simulated keyboard, in the language of the given
// translation, with a small macro library, four assigned keys and the catalogues of the given
// config.xml, on the offscreen platform's screen (tools/screenshots gives it the size of a real
// screen, so that every window opens at the size it has there): the main window, the key's window
// of each assigned key (one per tab), an empty group's key window after OK and the same group
// recording, the question before a macro group is deleted, a save that failed, the firmware
// check's answer, the factory restore's question and answer, the file dialog, the answer to an
// import, and the main window with its keyboard pulled out. For each picture it prints what the
// files on disk, the keyboard and the tray icon's tooltip say at that moment, and each message
// box's icon, to be compared with what the picture shows. It fails when a window shows scroll
// bars, when the key's window widens as a recording starts, when the empty group's line stays
// once keys are recorded, or when a message box has the wrong icon.
//   window_shots <uires directory> <en|cn> <output prefix> <config.xml>
// writes <prefix>-main.png, -macro.png, -single.png, -function.png, -combination.png (the key's
// window of a key assigned on that tab), -empty-group.png, -recording.png, -delete.png,
// -save-failed.png, -firmware.png, -restore-question.png, -restored.png, -file-dialog.png,
// -import.png and -disconnected.png.
#include <cstdio>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include "app/file_dialogs.h"
#include "app/macro_adapters.h"
#include "app/macro_record_dlg.h"
#include "app/main_window_menus.h"
#include "app/message_boxes.h"
#include "app/startup.h"
#include "app/tray_menu.h"
#include "macro/assignment_store.h"
#include "keyboard/device_state.h"
#include "macro/macro_exchange.h"
#include "platform/select/platform_select.h"
#include "platform/sim/sim_driver_package.h"
#include "platform/sim/sim_world.h"
#include "app/window_chrome.h"
#include "app/ui_package.h"
#include "platform/sim/sim_vhidflt.h"
#include "settings/device_config.h"

using namespace tavelin;
using namespace tavelin::app;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char* IconName(QMessageBox::Icon icon) {
    switch (icon) {
        case QMessageBox::Information: return "information";
        case QMessageBox::Question: return "question";
        case QMessageBox::Warning: return "warning";
        case QMessageBox::Critical: return "critical";
        default: return "none";
    }
}

// Whether `window`'s content scrolls: it had less room than it needs.
bool Scrolls(const QWidget* window) {
    for (const QScrollArea* scroll : window->findChildren<QScrollArea*>())
        if (scroll->objectName() == QLatin1String("content_scroll") &&
            (scroll->horizontalScrollBar()->isVisible() || scroll->verticalScrollBar()->isVisible()))
            return true;
    return false;
}

// Every box the program shows is answered OK; the next names given are pictured in turn.
struct Picturing final : IMessageBoxes {
    std::function<bool(QWidget*, const QString&)> save;
    QStringList next;  // the pictures' names for the next boxes
    QStringList icons;  // "<name> <icon>" for every pictured box
    bool saved = false;
    MessageBoxAnswer Show(QWidget* owner, const QString& caption, const QString& text, MessageBoxButtons buttons) override {
        Picture(MakeMessageBox(owner, caption, text, buttons));
        return MessageBoxAnswer::Ok;
    }
    void ShowInformation(QWidget* owner, const QString& caption, const QString& text) override {
        Picture(MakeMessageBox(owner, caption, text, MessageBoxButtons::Ok, MessageBoxIcon::Information));
    }
    MessageBoxAnswer Ask(QWidget* owner, const QString& caption, const QString& text) override {
        Picture(MakeMessageBox(owner, caption, text, MessageBoxButtons::OkCancel, MessageBoxIcon::Question));
        return MessageBoxAnswer::Ok;
    }
    void Picture(std::unique_ptr<QMessageBox> shown) {
        if (next.isEmpty()) return;
        const QString name = next.takeFirst();
        shown->show();
        QApplication::processEvents();
        saved = save(shown.get(), name);
        icons << name + QLatin1Char(' ') + QLatin1String(IconName(shown->icon()));
        std::printf("  %s: %s icon | %s\n", qPrintable(name), IconName(shown->icon()), qPrintable(shown->text().simplified()));
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform remarks on every frameless window; nothing to act on here.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.contains(QLatin1String("propagateSizeHints"))) previous(type, context, message);
    });
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: window_shots <uires directory> <en|cn> <output prefix> <config.xml>\n");
        return 2;
    }
    UiPackage package;
    QString error;
    if (!package.Open(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "window_shots: %s\n", qPrintable(error));
        return 1;
    }
    const bool chinese = QString::fromLatin1(argv[2]) == QLatin1String("cn");
    QTranslator translator;
    if (translator.load(package.FilePath(chinese ? QStringLiteral("translator:lang_cn") : QStringLiteral("translator:lang_en"))))
        QApplication::installTranslator(&translator);
    app.setStyleSheet(package.StyleSheet());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::printf("  screen: %dx%d logical pixels at %g device pixels each\n", screen.width(), screen.height(),
                QGuiApplication::primaryScreen()->devicePixelRatio());

    // Absolute: the program's start-up below makes its own folder the current one.
    const QString prefix = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
    QStringList faults;
    auto save = [&](QWidget* widget, const QString& name) {
        const QString file = QStringLiteral("%1-%2.png").arg(prefix, name);
        if (!widget->grab().save(file)) {
            std::fprintf(stderr, "window_shots: cannot write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s (%dx%d)\n", qPrintable(file), widget->width(), widget->height());
        if (Scrolls(widget)) faults << name + QStringLiteral(": the window scrolls on a screen with room for it");
        return true;
    };
    Picturing picturing;
    picturing.save = save;

    // The answer to an import whose group names were partly taken, as the macro window gives it.
    QTemporaryDir home;
    ProgramState state(home.path().toStdString(), SystemClock());
    state.config.Load(std::filesystem::path(argv[4]));
    MacroGroup combo{"Combo", {}};
    combo.AppendItem(0x70004, 1, 35, "A");
    combo.AppendItem(0x70004, 0, 20, "A");
    combo.AppendItem(0x700E1, 1, 12, "Left Shift");
    combo.AppendItem(0x70005, 1, 40, "B");
    combo.AppendItem(0x70005, 0, 8, "B");
    combo.AppendItem(0x700E1, 0, 0, "Left Shift");
    combo.AppendItem(0xC00E9, 1, 15, "Volume Up");
    combo.AppendItem(0xC00E9, 0, 0, "Volume Up");
    {
        MacroStore& store = state.macros;
        store.path = home.filePath(QStringLiteral("import-macro.xml")).toStdString();
        store.groups = {{"Group 1", {}}, combo, {"Group 3", {}}};
        const QString library = home.filePath(QStringLiteral("shared-library.xml"));
        MacroStore shared;
        shared.groups.push_back({"Combo", combo.items});
        shared.groups.push_back({"Copy and paste", combo.items});
        std::string reason;
        if (!ExportMacroLibrary(shared, library.toStdString(), &reason)) {
            std::fprintf(stderr, "window_shots: %s\n", reason.c_str());
            return 1;
        }
        struct Chooser final : IFileDialogs {
            QString file;
            QString ChooseFileToOpen(QWidget*, const QString&, const QString&) override { return file; }
            QString ChooseFileToSave(QWidget*, const QString&, const QString&, const QString&) override { return file; }
        } chooser;
        chooser.file = library;
        SimVhidflt driver;
        FilterMonitor channel(driver);
        const std::map<int32_t, std::wstring> keys{{0x39, L"Caps Lock"}};
        picturing.next = QStringList{QStringLiteral("import")};
        MacroRecordDlg dialog(channel, state, keys, package, nullptr, picturing, chooser);
        dialog.show();
        QApplication::processEvents();
        if (auto* import = dialog.findChild<QAbstractButton*>(QStringLiteral("groupImport"))) import->click();
        if (!picturing.saved) return 1;
    }

    // The program itself, with the configuration's catalogues in the chosen language, a library
    // of three groups and four assigned keys: A plays "Combo", B sends Z, F2 is Volume up and F3
    // copies.
    QByteArray config = ReadFile(QString::fromLocal8Bit(argv[4]));
    config.replace("<local language=\"en\"/>", chinese ? "<local language=\"cn\"/>" : "<local language=\"en\"/>");
    QFile configFile(home.filePath(QStringLiteral("config.xml")));
    if (!configFile.open(QIODevice::WriteOnly) || configFile.write(config) < 0) return 1;
    configFile.close();
    {
        MacroStore library;
        library.path = home.filePath(QStringLiteral("macro.xml")).toStdString();
        library.groups = {{"Group 1", {}}, combo, {"Group 3", {}}};
        library.mode = 1;
        library.delay = 20;
        AssignmentStore keys;
        keys.Load(home.filePath(QStringLiteral("record.xml")).toStdString());
        keys.Put({0x70004, 0, 2, 3, "A", "Combo", combo.items});
        keys.Put({0x70005, 1, 1, 1, "B", "Z", {{0x7001D, 0, 0, ""}}});
        keys.Put({0x7003B, 2, 1, 1, "F2", "Volume up", {{0xC00E9, 0, 0, ""}}});
        keys.Put({0x7003C, 3, 2, 1, "F3", "Copy (Ctrl+C)", {}});
        if (!library.Save() || !keys.Save()) return 1;
    }
    qputenv("TAVELIN_HOME", home.path().toUtf8());
    OverrideApplicationDirectory(QFileInfo(QString::fromLocal8Bit(argv[1])).absolutePath());
    StartupOptions options;
    const std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
    options.platform = platform;
    options.instanceDirectory = home.path();
    options.messageBoxes = &picturing;
    Startup startup(std::move(options));
    bool started = startup.Prepare(&error) && startup.AcquireInstance();
    if (started) {
        startup.Load();
        started = startup.CreateMainWindow(&error) && startup.mainWindow()->Window();
    }
    if (!started) {
        std::fprintf(stderr, "window_shots: %s\n", qPrintable(error));
        return 1;
    }
    CMainDlg* main = startup.mainWindow();
    QWidget* window = main->Window();
    // The window settles once control is back in the event loop, as on a real screen.
    QElapsedTimer settling;
    settling.start();
    do QApplication::processEvents(QEventLoop::AllEvents, 50);
    while ((Scrolls(window) || settling.elapsed() < 500) && settling.elapsed() < 3000);

    // What the files, the keyboard and the tray icon say, to compare with the pictures.
    auto facts = [&](const char* name) {
        const auto lights = platform->simWorld->wiredKeyboard->Lighting();
        std::printf("  %s: record.xml %s| macro.xml groups:", name, qPrintable(QString::fromUtf8(ReadFile(home.filePath("record.xml"))).simplified().left(400) + " "));
        MacroStore onDisk;
        onDisk.Load(home.filePath(QStringLiteral("macro.xml")).toStdString());
        for (const MacroGroup& g : onDisk.groups) std::printf(" \"%s\"(%d items)", g.name.c_str(), g.ItemCount());
        std::printf(" | keyboard effect code %d speed %d side mode %d | held keys %zu | tray tooltip \"%s\"\n", lights.effectCode,
                    lights.speed, lights.sideMode, platform->simDriver->filter->HeldKeys().size(),
                    qPrintable(main->menus()->tray().icon()->toolTip().replace('\n', QStringLiteral(" / "))));
    };
    bool ok = save(window, QStringLiteral("main"));
    facts("main");

    // The key's window of key `id`; `act` runs in it once it is up, then it is cancelled.
    auto onKeyWindow = [&](int id, const std::function<void(QDialog*)>& act) {
        CoordButtonItem key;
        if (!main->keyboardPicture()->GetItem(id, &key)) return false;
        bool ran = false;
        const auto connection = QObject::connect(main, &CMainDlg::MacroWindowOpened, main, [&](QDialog* dialog) {
            QTimer::singleShot(0, dialog, [&, dialog] {
                QApplication::processEvents();
                act(dialog);
                ran = true;
                if (dialog->isVisible()) dialog->reject();
            });
        });
        main->OnCoordButtonClick(id, QString::fromStdString(key.name), 1, 0, 1, 1);
        QObject::disconnect(connection);
        return ran;
    };
    const std::pair<int, const char*> tabs[] = {{0x04, "macro"}, {0x05, "single"}, {0x3B, "function"}, {0x3C, "combination"}};
    for (const auto& [id, name] : tabs) {
        ok = ok && onKeyWindow(id, [&, name = name](QDialog* dialog) {
            ok = ok && save(dialog, QString::fromLatin1(name));
            facts(name);
        });
    }
    // A new, empty group: OK says it is empty; then a recording into it, two keys in, after which
    // the line is gone and the window as wide as before.
    SimVhidflt& filter = *platform->simDriver->filter;
    ok = ok && onKeyWindow(0x06, [&](QDialog* dialog) {
        dialog->findChild<QAbstractButton*>(QStringLiteral("groupAdd"))->click();
        dialog->findChild<QAbstractButton*>(QStringLiteral("btnOK"))->click();
        QApplication::processEvents();
        auto* missing = dialog->findChild<QLabel*>(QStringLiteral("text_missing"));
        std::printf("  empty-group: the line under the tabs says \"%s\"\n", qPrintable(missing->text()));
        if (missing->text().isEmpty()) faults << QStringLiteral("empty-group: OK on an empty group says nothing");
        ok = ok && save(dialog, QStringLiteral("empty-group"));
        const int width = dialog->width();
        dialog->findChild<QAbstractButton*>(QStringLiteral("chk_macro_record"))->click();
        for (const auto& [usage, pressed] : {std::pair{0x0B, true}, {0x0B, false}, {0x0C, true}, {0x0C, false}}) {
            filter.AwaitPendingReads(1);
            filter.PushKey({0x07, uint16_t(usage), pressed});
            filter.AwaitPendingReads(1);
            QCoreApplication::sendPostedEvents(dialog, CapturedKeyEvent::kType);
        }
        QApplication::processEvents();
        std::printf("  recording: window %d wide before, %d while recording; the line says \"%s\"\n", width, dialog->width(),
                    qPrintable(missing->text()));
        if (dialog->width() != width) faults << QStringLiteral("recording: the window widens as the recording starts");
        if (!missing->text().isEmpty()) faults << QStringLiteral("recording: the empty group's line stays once keys are recorded");
        ok = ok && save(dialog, QStringLiteral("recording"));
        facts("recording");
    });
    // The question before deleting the group key A plays (answered, then the window cancelled:
    // the group comes back).
    ok = ok && onKeyWindow(0x06, [&](QDialog* dialog) {
        auto* list = dialog->findChild<QListView*>(QStringLiteral("macro_group"));
        list->setCurrentIndex(list->model()->index(1, 0));
        picturing.next = QStringList{QStringLiteral("delete")};
        dialog->findChild<QAbstractButton*>(QStringLiteral("groupDel"))->click();
        facts("delete (before Cancel)");
    });
    facts("delete (after Cancel)");
    // A save that fails: a folder where the lighting file should be.
    const QString effects = home.filePath(QStringLiteral("ledeffect.xml"));
    QFile::remove(effects);
    QDir().mkpath(effects);
    picturing.next = QStringList{QStringLiteral("save-failed")};
    if (auto* list = window->findChild<QComboBox*>(QStringLiteral("cbx_color_effect"))) list->setCurrentIndex(4);
    QApplication::processEvents();
    QApplication::processEvents();
    facts("save-failed");
    QDir().rmdir(effects);
    ok = ok && picturing.saved;

    // The firmware check from the menu, then the factory restore asked and done.
    picturing.next = QStringList{QStringLiteral("firmware")};
    main->menus()->OnMenuCommand(kMenuCheckFirmware);
    QApplication::processEvents();
    picturing.next = QStringList{QStringLiteral("restore-question"), QStringLiteral("restored")};
    if (auto* restore = window->findChild<QAbstractButton*>(QStringLiteral("btn_restore_factory"))) restore->click();
    QApplication::processEvents();
    facts("restored");
    const QStringList expected = {QStringLiteral("import information"), QStringLiteral("delete question"),
                                  QStringLiteral("save-failed warning"), QStringLiteral("firmware information"),
                                  QStringLiteral("restore-question question"), QStringLiteral("restored information")};
    if (picturing.icons != expected)
        faults << QStringLiteral("message boxes: %1, expected %2").arg(picturing.icons.join(", "), expected.join(", "));

    // The file dialog that import and export open where the desktop offers none of its own.
    {
        const auto files = MakeFileDialog(window, MacroWindowText(QStringLiteral("Import macro groups")),
                                          MacroWindowText(QStringLiteral("Macro library (*.xml)")), false);
        files->setOption(QFileDialog::DontUseNativeDialog);
        files->setDirectory(home.path());
        files->show();
        QApplication::processEvents();
        ok = ok && save(files.get(), QStringLiteral("file-dialog"));
    }
    if (!ok) return 1;

    // A keyboard restarts after a factory restore (the simulated one does not by itself): until
    // it is back the window takes its absence for the restart.
    const auto keyboard = platform->simWorld->wiredKeyboard;
    platform->simWorld->RemoveDevice(keyboard);
    QApplication::processEvents();
    platform->simWorld->AddDevice(keyboard);
    settling.restart();
    do QApplication::processEvents(QEventLoop::AllEvents, 50);
    while (main->deviceState().RestorePending() && settling.elapsed() < 5000);

    platform->simWorld->RemoveDevice(keyboard);
    // The notice, then the layout changes it brings.
    settling.restart();
    do QApplication::processEvents(QEventLoop::AllEvents, 50);
    while (!main->IsDisconnected() && settling.elapsed() < 5000);
    QApplication::processEvents();
    if (!main->IsDisconnected()) faults << QStringLiteral("disconnected: the window never learnt that the keyboard went away");
    ok = save(startup.mainWindow()->Window(), QStringLiteral("disconnected"));
    facts("disconnected");
    for (const QString& fault : faults) std::fprintf(stderr, "window_shots: %s\n", qPrintable(fault));
    return ok && faults.isEmpty() ? 0 : 1;
}
