// Saves pictures of the macro window, one per tab, with a small macro library and catalogues, in
// the language of the given translation. tools/screenshots runs it on the offscreen platform.
//   macro_window_shots <uires directory> <en|cn> <output prefix>
// writes <prefix>-macro.png, <prefix>-single.png, <prefix>-function.png, <prefix>-combination.png.
#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>

#include "app/macro_record_dlg.h"
#include "app/ui_loader.h"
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
    // A wrong argument count exits with 2; every other failure exits with 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: macro_window_shots <uires directory> <en|cn> <output prefix>\n");
        return 2;
    }
    UiPackage package;
    QString error;
    if (!package.Open(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "macro_window_shots: %s\n", qPrintable(error));
        return 1;
    }
    UiPackage::SetActive(&package);
    const bool chinese = QString::fromLatin1(argv[2]) == QLatin1String("cn");
    QTranslator translator;
    // When the translation does not load, the windows show untranslated text.
    if (translator.load(package.FilePath(chinese ? QStringLiteral("translator:lang_cn") : QStringLiteral("translator:lang_en"))))
        QApplication::installTranslator(&translator);
    RegisterProgramControls();
    app.setStyleSheet(package.StyleSheet());

    // Function-key and combination-key catalogues, which the function and combination tabs list.
    DeviceConfig::Instance().LoadFromBytes(
        "<funkey><k name=\"Calculator\" code=\"0xC0192\"/><k name=\"Mute\" code=\"0xC00E2\"/>"
        "<k name=\"Volume Up\" code=\"0xC00E9\"/></funkey>"
        "<combkey><k name=\"Copy\" code=\"224:0,6:0\"/><k name=\"Paste\" code=\"224:0,25:0\"/></combkey>");
    // macro.xml goes into a temporary directory that is removed at exit, rather than into a user's
    // home.
    QTemporaryDir home;
    MacroStore store;
    store.path = home.filePath(QStringLiteral("macro.xml")).toStdString();
    store.groups.push_back({"Group 0", {}});
    store.groups.push_back({"Combo", {}});
    store.groups.push_back({"Group 2", {}});
    // combo is group 1, the selected group, so its six items show in the list.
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
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    for (int tab = 0; tab < 4; ++tab) {
        store.type = tab;
        // A new dialog is built for each tab, with store.type set to the tab index, matching
        // names[tab].
        MacroRecordDlg dialog(channel, store, keys, package);
        dialog.show();
        dialog.adjustSize();
        if (tab == 0) {
            // Only the macro tab gets a selected row and a clicked header.
            dialog.itemAdapter().SelectRow(2);
            dialog.itemAdapter().OnHeaderClicked(3);
        }
        // Lets pending layout and paint events run before grab renders the dialog.
        QApplication::processEvents();
        const QString file = QStringLiteral("%1-%2.png").arg(prefix, QString::fromLatin1(names[tab]));
        if (!dialog.grab().save(file)) {
            std::fprintf(stderr, "macro_window_shots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        // Each written file is printed on its own line.
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
