// The main window's menus, tray icon, language switch and device notices, after a real start-up
// on the sim world.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/main_window_menus.h"
#include "app/message_boxes.h"
#include "app/startup.h"
#include "gui/gui_test_support.h"
#include "settings/lighting_profiles.h"
#include "platform/select/platform_select.h"
#include "platform/sim/sim_world.h"

using namespace tavelin;
using namespace tavelin::app;

namespace {

// Stands in for the program's message boxes: it records each box as "caption: text" and always
// answers Ok, so nothing modal blocks a test and tests can compare the exact list of messages
// shown.
class AnsweringBoxes final : public IMessageBoxes {
public:
    MessageBoxAnswer Show(QWidget*, const QString& caption, const QString& text, MessageBoxButtons) override {
        shown << caption + QStringLiteral(": ") + text;
        return MessageBoxAnswer::Ok;
    }
    QStringList shown;
};

// Looks a button up by object name among the window's children and returns its text, or an empty
// string when there is no such button, so a comparison fails instead of crashing.
QString ButtonText(QWidget* window, const char* name) {
    auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    return button ? button->text() : QString();
}

}  // namespace

// Each test starts the whole program afresh through Start(), in the temporary folders and the sim
// platform that init() sets up before every test.
class MainWindowMenusTest : public QObject {
    Q_OBJECT
private:
    // Recreated in init() for each test; assigning a new one destroys the previous QTemporaryDir,
    // which removes its folder.
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QTemporaryDir> runtime_;
    AnsweringBoxes boxes_;
    // A fresh sim platform for each test, shared with the program through StartupOptions so tests
    // can pull and re-add its devices.
    std::shared_ptr<SimPlatform> platform_;

    // Hands the program the sim platform and the recording boxes, so its device traffic and
    // messages stay observable; a null result means start-up failed, which is why every test
    // checks it first.
    std::unique_ptr<Startup> Start() {
        StartupOptions options;
        options.platform = platform_;
        options.messageBoxes = &boxes_;
        return test::StartProgram(std::move(options));
    }

private slots:
    // Runs once before all tests: the application directory becomes the folder that contains
    // TAVELIN_UIRES_DIR, so every start-up in this class finds its resources there.
    void initTestCase() {
        OverrideApplicationDirectory(QFileInfo(QStringLiteral(TAVELIN_UIRES_DIR)).path());
    }
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        runtime_ = std::make_unique<QTemporaryDir>();
        // The program's home is a temporary folder, so the language test can check that no
        // config.xml has been written there.
        qputenv("TAVELIN_HOME", home_->path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime_->path().toUtf8());
        // The autostart entries: the user's and the system's folders of this test.
        qputenv("XDG_CONFIG_HOME", (home_->path() + QStringLiteral("/config")).toUtf8());
        // The system folder matches systemEntry in the autostart test, and the user folder matches
        // userEntry.
        qputenv("XDG_CONFIG_DIRS", (home_->path() + QStringLiteral("/xdg")).toUtf8());
        boxes_.shown.clear();
        // The keyboard that pullingTheKeyboardKeepsTheProgram removes and adds back is this
        // world's wiredKeyboard.
        platform_ = MakeSimPlatform("sim-wired");
    }

    void languageSwitchRetranslatesTheMainWindowAndTheMacroWindow() {
        auto startup = Start();  // no config.xml: English
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        QWidget* window = main->Window();
        QCOMPARE(ButtonText(window, "btn_restore_factory"), QStringLiteral("Restore factory settings"));
        // The macro layout is loaded straight from the package, outside the main window, to check
        // that a separately opened window is retranslated too; the unique_ptr owns it.
        auto macro = std::unique_ptr<QWidget>(startup->package().LoadLayout(QStringLiteral("LAYOUT:macro")));
        QVERIFY(macro);
        macro->show();

        auto* version = window->findChild<QLabel*>(QStringLiteral("version"));
        // Before the switch, the version label carries the English "Firmware" prefix.
        QVERIFY(version && version->text().startsWith(QStringLiteral("Firmware: v")));
        // The "zh_cn" control switches the language, and the button text is checked straight after
        // with no event processing, so that retranslation happens inside the call.
        main->menus()->OnMenuControl(QStringLiteral("zh_cn"));
        QCOMPARE(ButtonText(window, "btn_restore_factory"), QStringLiteral("恢复出厂设置"));
        // The label must start with whatever "Firmware" translates to in the empty context and no
        // longer with the English word, so a label that kept its old text fails.
        QVERIFY2(version->text().startsWith(QCoreApplication::translate("", "Firmware") + QStringLiteral(": v")) &&
                     !version->text().startsWith(QStringLiteral("Firmware")),
                 qPrintable(version->text()));
        QVERIFY(ButtonText(macro.get(), "item_delete") != QStringLiteral("Delete"));
        // The side light's label, which the program sets by the mode, follows too.
        auto* side = window->findChild<QLabel*>(QStringLiteral("text_side_brightness"));
        QVERIFY(side);
        // The expected source text follows the side light's mode: for example, mode 2 expects
        // "Speed" and mode 3 expects "Brightness".
        const QString sideSource = startup->state().sides.Current() <= 2 ? QStringLiteral("Speed") : QStringLiteral("Brightness");
        // The label's update arrives as a queued meta-call, so posted calls are delivered before
        // the text is compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(side->text(), QCoreApplication::translate("", sideSource.toUtf8().constData()));
        // Makes sure the translation differs from the source text, so the comparison above cannot
        // pass while nothing was translated.
        QVERIFY(side->text() != sideSource);
        // The "jp" control brings back the English source texts, as the next three checks expect.
        main->menus()->OnMenuControl(QStringLiteral("jp"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(side->text(), sideSource);
        QCOMPARE(ButtonText(window, "btn_restore_factory"), QStringLiteral("Restore factory settings"));
        QCOMPARE(ButtonText(macro.get(), "item_delete"), QStringLiteral("Delete"));

        // The program's own macro window, open (modally) while the language changes.
        CoordButtonImage* picture = main->keyboardPicture();
        // Item 4 of the keyboard picture gives a key rectangle; a click at its centre opens the
        // program's own macro window.
        CoordButtonItem key;
        QVERIFY(picture->GetItem(4, &key));
        QString inChinese;
        // The macro window runs modally, so the mouse click below does not return until it closes.
        // The zero-delay timer, parented to the dialog, runs inside that modal loop: it switches
        // the language both ways, keeps the Chinese text, and clicks Cancel so the click can
        // return.
        connect(main, &CMainDlg::MacroWindowOpened, this, [&](QDialog* dialog) {
            QTimer::singleShot(0, dialog, [&, dialog] {
                main->menus()->OnMenuControl(QStringLiteral("zh_cn"));
                inChinese = ButtonText(dialog, "item_delete");
                main->menus()->OnMenuControl(QStringLiteral("jp"));
                dialog->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))->click();
            });
        });
        // The centre is the integer midpoint of each edge pair: for example, left 10 and right 31
        // give x 20.
        const QPoint centre((key.rect.left + key.rect.right) / 2, (key.rect.top + key.rect.bottom) / 2);
        QTest::mouseClick(picture, Qt::LeftButton, {}, centre);
        // Drops the connection, because the lambda captures locals by reference and must not run
        // after this test returns.
        main->disconnect(this);
        QVERIFY(!inChinese.isEmpty() && inChinese != QStringLiteral("Delete"));
        // Switching the language from the menu writes no config.xml into the temporary home.
        QVERIFY2(!QFile::exists(home_->filePath(QStringLiteral("config.xml"))), "the switch is not remembered");
    }

    void firmwareCommandWithoutKeyboardAsksForIt() {
        auto startup = Start();
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        // Closes the device link so the action with data 1 runs while no keyboard is open.
        main->link().device.Close();
        QPointer<QMenu> menu = main->menus()->OpenMoreMenu();
        QVERIFY(menu);
        // Menu actions carry their command number in data(); only the action whose data is 1 is
        // triggered.
        for (QAction* action : menu->actions())
            if (action->data().toInt() == 1) action->trigger();
        menu->close();
        // Exactly one box must have been shown, with this caption and text.
        QCOMPARE(boxes_.shown, QStringList{QStringLiteral("Warning: Please insert USB device")});
    }

    void commandSixClosesTheProgram() {
        auto startup = Start();
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        // The tray menu is rebuilt before its actions are read, so the test triggers the current
        // set.
        main->menus()->tray().RebuildMenu();
        for (QAction* action : main->menus()->tray().menu()->actions())
            if (action->data().toInt() == 6) action->trigger();
        // The triggered action must end the program's run with exit code 0.
        QCOMPARE(startup->Run(), 0);  // returns once the window is gone
        QVERIFY(main->IsWindowDestroyed());
    }

    void trayIconTogglesTheWindowAndBtnMinHidesToIt() {
        auto startup = Start();
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        TrayIcon& tray = main->menus()->tray();
        // Replaces the tray availability check with one that always reports a tray.
        tray.SetTrayCheck([] { return true; });
        tray.RetryNow();  // offscreen has no tray: let it appear now
        QVERIFY(tray.IsShown());
        QWidget* window = main->Window();
        // Clicking btn_min hides the window entirely; each tray Trigger then flips its visibility.
        window->findChild<QAbstractButton*>(QStringLiteral("btn_min"))->click();
        QVERIFY(!window->isVisible());
        tray.OnActivated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        tray.OnActivated(QSystemTrayIcon::Trigger);
        QVERIFY(!window->isVisible());
    }

    // The program stays, and its tray icon's tooltip says whether the keyboard is connected.
    void pullingTheKeyboardKeepsTheProgram() {
        auto startup = Start();
        QVERIFY(startup);
        const QSystemTrayIcon* icon = startup->mainWindow()->menus()->tray().icon();
        QVERIFY2(icon->toolTip().endsWith("\nKeyboard connected"), qPrintable(icon->toolTip()));
        // Keeps the device handle so the same keyboard can be added back after its removal.
        const auto keyboard = platform_->simWorld->wiredKeyboard;
        platform_->simWorld->RemoveDevice(keyboard);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);  // the queued notices
        QVERIFY(!startup->mainWindow()->IsWindowDestroyed());
        QVERIFY(startup->mainWindow()->IsDisconnected());
        QVERIFY2(icon->toolTip().endsWith("\nKeyboard not connected"), qPrintable(icon->toolTip()));
        platform_->simWorld->AddDevice(keyboard);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // QTRY_VERIFY keeps processing events until the reconnection shows or its timeout passes.
        QTRY_VERIFY(!startup->mainWindow()->IsDisconnected());
        QVERIFY2(icon->toolTip().endsWith("\nKeyboard connected"), qPrintable(icon->toolTip()));
        // Neither pulling nor returning the keyboard may show a message box.
        QVERIFY(boxes_.shown.isEmpty());
    }

    // The more menu marks the language in use; the tray menu brings the window back.
    void menusShowTheLanguageAndTheWindow() {
        auto startup = Start();
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        // One pass per language: each switches first, then opens a fresh more menu and reads its
        // check marks.
        for (bool chinese : {true, false}) {
            main->menus()->OnMenuControl(chinese ? QStringLiteral("zh_cn") : QStringLiteral("jp"));
            QPointer<QMenu> menu = main->menus()->OpenMoreMenu();
            QVERIFY(menu);
            QMap<QString, bool> checked;
            for (QAction* action : menu->actions())
                if (!action->objectName().isEmpty()) checked[action->objectName()] = action->isChecked();
            QCOMPARE(checked.value(QStringLiteral("zh_cn")), chinese);
            QCOMPARE(checked.value(QStringLiteral("jp")), !chinese);
            menu->close();
        }
        QWidget* window = main->Window();
        // The window is hidden first so that the "show_window" tray item has something to bring
        // back.
        window->hide();
        TrayIcon& tray = main->menus()->tray();
        tray.RebuildMenu();
        QAction* show = nullptr;
        for (QAction* action : tray.menu()->actions())
            if (action->objectName() == QLatin1String("show_window")) show = action;
        QVERIFY(show);
        show->trigger();
        QVERIFY(window->isVisible());
    }

    // "Start with the desktop" in both menus: checked while the package's entry starts the
    // program; off writes the user's entry with Hidden=true, on again removes it; a failure is
    // shown with the file and the reason.
    void startWithTheDesktopInBothMenus() {
        const QString systemEntry = home_->path() + QStringLiteral("/xdg/autostart/org.tavelintools.TavelinTools.desktop");
        const QString userEntry = home_->path() + QStringLiteral("/config/autostart/org.tavelintools.TavelinTools.desktop");
        // The system entry exists before start-up, so both menus must first show the item as
        // checked.
        QVERIFY(test::WriteTextFile(systemEntry, "[Desktop Entry]\nType=Application\nName=TavelinTools\nExec=tavelintools -hid\n"));
        auto startup = Start();
        QVERIFY(startup);
        MainWindowMenus* menus = startup->mainWindow()->menus();
        // Finds the action named "autostart" in a menu, or returns null.
        auto item = [](QMenu* menu) -> QAction* {
            for (QAction* action : menu->actions())
                if (action->objectName() == QLatin1String("autostart")) return action;
            return nullptr;
        };
        // The item as each menu shows it when it opens: {more, tray}, each "on", "off" or missing.
        auto shown = [&]() -> QStringList {
            QStringList states;
            QPointer<QMenu> more = menus->OpenMoreMenu();
            menus->tray().RebuildMenu();
            for (QMenu* menu : {more.data(), menus->tray().menu()}) {
                QAction* action = menu ? item(menu) : nullptr;
                // An item counts as "on" only if it is checkable and checked; an unchecked or
                // non-checkable item counts as "off".
                states << (!action ? QStringLiteral("missing")
                                   : action->isCheckable() && action->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
            }
            // The QPointer is checked because the more menu may already be gone, and then it reads
            // as null.
            if (more) more->close();
            return states;
        };
        QCOMPARE(shown(), (QStringList{"on", "on"}));
        QCOMPARE(item(menus->tray().menu())->text(), QStringLiteral("Start with the desktop"));

        // Turning the item off from the tray writes a user entry, which must contain Hidden=true;
        // both menus then show the item unchecked.
        item(menus->tray().menu())->trigger();
        QCOMPARE(shown(), (QStringList{"off", "off"}));
        QVERIFY(QFile::exists(userEntry));
        QFile entry(userEntry);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("\nHidden=true\n"));
        entry.close();

        // Turning the item back on from the more menu deletes the user entry again and shows no
        // message.
        QPointer<QMenu> more = menus->OpenMoreMenu();
        item(more)->trigger();
        if (more) more->close();
        QCOMPARE(shown(), (QStringList{"on", "on"}));
        QVERIFY(!QFile::exists(userEntry));
        QVERIFY(boxes_.shown.isEmpty());

        // The user's configuration folder cannot take the entry.
        QVERIFY(QDir(home_->path() + QStringLiteral("/config")).removeRecursively());
        // A plain file now stands where the user's configuration folder was, so the entry cannot
        // be written.
        QVERIFY(test::WriteTextFile(home_->path() + QStringLiteral("/config"), "not a folder"));
        // The "autostart" control takes the same path as the menu item; its failure must show
        // exactly one box that names the user entry's path followed by ": " and the reason.
        menus->OnMenuControl(QStringLiteral("autostart"));
        QCOMPARE(boxes_.shown.size(), 1);
        QVERIFY2(boxes_.shown[0].contains(QStringLiteral("Start with the desktop could not be changed")) &&
                     boxes_.shown[0].contains(userEntry + QStringLiteral(": ")),
                 qPrintable(boxes_.shown[0]));

        // In Chinese the item speaks Chinese.
        menus->OnMenuControl(QStringLiteral("zh_cn"));
        menus->tray().RebuildMenu();
        QCOMPARE(item(menus->tray().menu())->text(), QString::fromUtf8("开机自启动"));
        // Switches back to English so that later checks in this process see English texts.
        menus->OnMenuControl(QStringLiteral("jp"));
    }
};

QTEST_MAIN(MainWindowMenusTest)
#include "main_window_menus_test.moc"
