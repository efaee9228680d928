// The main window's menus, tray icon and language switch, on the package's own layouts, menus and
// translations.
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/language.h"
#include "app/main_window_menus.h"
#include "app/tray_menu.h"
#include "app/ui_package.h"

using namespace tavelin::app;

namespace {

// Records each command number and control name that a menu delivers, in the order they arrive.
struct RecordingTarget : IMenuTarget {
    QList<int> commands;
    QStringList controls;
    void OnMenuCommand(int command) override { commands << command; }
    void OnMenuControl(const QString& name) override { controls << name; }
};

// Returns the first action whose data() equals id, or null if there is none.
QAction* ActionWithId(QMenu* menu, int id) {
    for (QAction* action : menu->actions())
        if (action->data().toInt() == id) return action;
    return nullptr;
}

QAction* ActionNamed(QMenu* menu, const QString& name) {
    for (QAction* action : menu->actions())
        if (action->objectName() == name) return action;
    return nullptr;
}

}  // namespace

// The package is opened once for all tests. Each test gets a new TranslatorManager, and init()
// installs a language into it, which the tests expect to be Chinese. cleanup() destroys the
// manager afterwards.
class MenusLanguageTest : public QObject {
    Q_OBJECT
private:
    UiPackage package_;
    std::unique_ptr<TranslatorManager> translators_;

    // Prints the loader's error when a layout fails to load and returns null, so the caller's
    // QVERIFY fails with the reason already logged.
    std::unique_ptr<QWidget> Load(const QString& resource) {
        QString error;
        std::unique_ptr<QWidget> w(package_.LoadLayout(resource, nullptr, &error));
        if (!w) qWarning("%s", qPrintable(error));
        return w;
    }
    // A missing button yields "<missing name>", so the failure message names the absent button.
    static QString Text(QWidget* window, const char* name) {
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        return button ? button->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }

private slots:
    void initTestCase() {
        QVERIFY(package_.Open(QStringLiteral(TAVELIN_UIRES_DIR)));
    }
    void init() {
        translators_ = std::make_unique<TranslatorManager>();
        QVERIFY(InstallLanguage(*translators_, package_, true));
    }
    void cleanup() { translators_.reset(); }

    void switchingLanguageRetranslatesEveryOpenWindowAtOnce() {
        auto main = Load(QStringLiteral("LAYOUT:XML_MAINWND"));
        auto macro = Load(QStringLiteral("LAYOUT:macro"));
        QVERIFY(main && macro);
        main->show();
        macro->show();
        const QString restoreCn = Text(main.get(), "btn_restore_factory");
        const QString deleteCn = Text(macro.get(), "item_delete");
        QCOMPARE(restoreCn, QStringLiteral("恢复出厂设置"));

        // Index 0 gives the English texts and index 1 the Chinese ones, as these assertions show;
        // every open window changes without being reloaded.
        QVERIFY(SwitchLanguage(*translators_, package_, 0));
        QCOMPARE(Text(main.get(), "btn_restore_factory"), QStringLiteral("Restore factory settings"));
        QCOMPARE(Text(macro.get(), "item_delete"), QStringLiteral("Delete"));
        QCOMPARE(macro->windowTitle(), QStringLiteral("Key assignment"));
        // Plain strings in the empty context follow the switch too, not only layout texts.
        QCOMPARE(QCoreApplication::translate("", "Firmware"), QStringLiteral("Firmware"));

        QVERIFY(SwitchLanguage(*translators_, package_, 1));
        QCOMPARE(Text(main.get(), "btn_restore_factory"), restoreCn);
        QCOMPARE(Text(macro.get(), "item_delete"), deleteCn);
        QVERIFY(deleteCn != QStringLiteral("Delete"));

        // The same language again: a fresh copy, the same texts.
        const QTranslator* before = translators_->Installed(QString::fromLatin1(kInterfaceTranslation));
        QVERIFY(SwitchLanguage(*translators_, package_, 1));
        QVERIFY(translators_->Installed(QString::fromLatin1(kInterfaceTranslation)) != before);
        QCOMPARE(Text(main.get(), "btn_restore_factory"), restoreCn);
    }

    // Builds a new non-native dialog on each call, so its file-name label is translated by the
    // translators installed at that moment.
    void qtsOwnFileDialogFollowsTheLanguage() {
        // Import and export open Qt's own file dialog: its labels switch with the program's.
        const auto fileNameLabel = [] {
            QFileDialog dialog;
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            auto* label = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
            return label ? label->text() : QString();
        };
        const QString chinese = fileNameLabel();
        QVERIFY(SwitchLanguage(*translators_, package_, 0));
        const QString english = fileNameLabel();
        QVERIFY(!english.isEmpty());
        // The Chinese label must differ from the English one, which shows that Qt's own
        // translation is switched too.
        QVERIFY2(chinese != english, qPrintable(chinese));
        QVERIFY(SwitchLanguage(*translators_, package_, 1));
        QCOMPARE(fileNameLabel(), chinese);
    }

    void aMissingTranslationChangesNothing() {
        auto main = Load(QStringLiteral("LAYOUT:XML_MAINWND"));
        main->show();
        // A package with no resources makes SwitchLanguage fail, and the main window keeps its
        // Chinese text.
        UiPackage empty;  // names no resource at all
        QVERIFY(!SwitchLanguage(*translators_, empty, 0));
        QCOMPARE(Text(main.get(), "btn_restore_factory"), QStringLiteral("恢复出厂设置"));
    }

    void moreMenuOpensBelowTheButtonAndDeliversBothWays() {
        auto main = Load(QStringLiteral("LAYOUT:XML_MAINWND"));
        main->show();
        // Waits until the window is exposed, so that mapToGlobal gives on-screen positions for the
        // placement check.
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        RecordingTarget target;
        QPointer<QMenu> menu = ShowMoreMenu(main.get(), package_, target);
        QVERIFY(menu);
        auto* button = main->findChild<QWidget*>(QStringLiteral("btn_more"));
        // Below the button; left-aligned with it unless the screen's edge pushes it back.
        const QPoint corner = button->mapToGlobal(QPoint(0, button->height()));
        QCOMPARE(menu->pos().y(), corner.y());
        // The menu's left edge must match the button's, or else its right edge must lie within one
        // pixel of the screen's right edge.
        QVERIFY(menu->pos().x() == corner.x() || menu->geometry().right() >= main->screen()->geometry().right() - 1);
        QCOMPARE(ActionWithId(menu, 1)->text(), QStringLiteral("检查固件"));  // texts in the interface language
        ActionWithId(menu, 1)->trigger();
        // Actions with a number reach OnMenuCommand; the named "jp" action reaches OnMenuControl
        // instead.
        ActionNamed(menu, QStringLiteral("jp"))->trigger();
        ActionWithId(menu, 6)->trigger();
        QCOMPARE(target.commands, (QList<int>{1, 6}));
        QCOMPARE(target.controls, QStringList{QStringLiteral("jp")});
        menu->close();

        QWidget bare;  // no "btn_more": no menu
        // A widget without a "btn_more" child gets no menu, and the result is null.
        QVERIFY(!ShowMoreMenu(&bare, package_, target));
    }

    void menuCommandsReachTheWindow() {
        auto main = Load(QStringLiteral("LAYOUT:XML_MAINWND"));
        main->show();
        int firmwareChecks = 0, restores = 0;
        // The first callback counts command 1 and the second counts the "btn_restore_factory"
        // control, as the two counters below confirm.
        MainWindowMenus menus(main.get(), package_, *translators_,
                              {[&] { ++firmwareChecks; }, [&] { ++restores; }, nullptr, {}});
        menus.OnMenuCommand(1);
        menus.OnMenuCommand(7);  // unknown: ignored
        menus.OnMenuControl(QStringLiteral("btn_restore_factory"));
        QCOMPARE(firmwareChecks, 1);
        QCOMPARE(restores, 1);

        menus.OnMenuControl(QStringLiteral("jp"));
        QCOMPARE(Text(main.get(), "btn_restore_factory"), QStringLiteral("Restore factory settings"));
        menus.OnMenuControl(QStringLiteral("zh_cn"));
        QCOMPARE(Text(main.get(), "btn_restore_factory"), QStringLiteral("恢复出厂设置"));

        // Command 6 closes the window once the menu is gone.
        menus.OnMenuCommand(6);
        // Closing is queued: the window stays visible until posted meta-calls are delivered.
        QVERIFY(main->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(!main->isVisible());
    }

    void trayIconTogglesTheWindowAndCarriesTheMenu() {
        auto main = Load(QStringLiteral("LAYOUT:XML_MAINWND"));
        main->show();
        RecordingTarget target;
        TrayIcon tray(main.get(), package_, target);
        tray.SetTrayCheck([] { return true; });
        tray.Start();
        QVERIFY(tray.IsShown());
        // The tooltip is the package's "tray_tip" string.
        QCOMPARE(tray.icon()->toolTip(), package_.String(QStringLiteral("tray_tip")));

        // The window starts visible, so the first Trigger hides it and the second shows it again.
        tray.OnActivated(QSystemTrayIcon::Trigger);
        QVERIFY(!main->isVisible());
        tray.OnActivated(QSystemTrayIcon::Trigger);
        QVERIFY(main->isVisible());
        // A Context activation must leave the window as it is.
        tray.OnActivated(QSystemTrayIcon::Context);  // the menu, not the window
        QVERIFY(main->isVisible());

        // "btn_min" hides to the tray; a left click brings it back.
        tray.HideWindowToTray();
        QVERIFY(!main->isVisible());
        tray.OnActivated(QSystemTrayIcon::Trigger);
        QVERIFY(main->isVisible());

        // The menu is built afresh at each opening; its item 6 reaches the window.
        tray.RebuildMenu();
        QVERIFY(ActionWithId(tray.menu(), 1));
        ActionWithId(tray.menu(), 6)->trigger();
        QCOMPARE(target.commands, QList<int>{6});
    }

    void withoutATrayTheIconRetriesAndTheWindowIsNotLost() {
        auto main = Load(QStringLiteral("LAYOUT:XML_MAINWND"));  // started hidden
        RecordingTarget target;
        bool available = false;
        {
            TrayIcon tray(main.get(), package_, target);
            tray.SetTrayCheck([&] { return available; });
            // With these settings the second block sees RetryNow report true twice and false on
            // the third call, after which the icon no longer waits.
            tray.SetRetry(1000, 3);
            tray.Start();
            QVERIFY(tray.IsWaitingForTray());
            tray.HideWindowToTray();  // no tray: minimised, not hidden
            QVERIFY(main->isVisible());
            main->hide();
            // RetryNow reports true while no tray exists yet; once the check reports a tray, it
            // returns false and the icon is shown.
            QVERIFY(tray.RetryNow());
            available = true;  // the desktop's tray comes up
            QVERIFY(!tray.RetryNow());
            QVERIFY(tray.IsShown());
            QVERIFY2(!main->isVisible(), "the icon is there to bring it back");
        }
        available = false;
        TrayIcon tray(main.get(), package_, target);
        tray.SetTrayCheck([&] { return available; });
        tray.SetRetry(1000, 3);
        tray.Start();
        QVERIFY(tray.RetryNow());
        QVERIFY(tray.RetryNow());
        QVERIFY(!tray.RetryNow());
        QVERIFY(!tray.IsWaitingForTray());
        QVERIFY(main->isVisible());  // no tray ever came: the window shows itself
    }
};

QTEST_MAIN(MenusLanguageTest)
#include "menus_language_test.moc"
