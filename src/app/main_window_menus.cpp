/*
 * Binds the main window's buttons to the more menu, the tray and the language switch, and carries
 * out what the menus send back to this object as their target: numbered commands in OnMenuCommand,
 * named items in OnMenuControl, while MenuBuilt sets check marks and drops the autostart item on a
 * built menu. The window is held through a QPointer, so steps that touch it are skipped once it is
 * gone.
 */
#include "app/main_window_menus.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QAction>
#include <QMenu>
#include <QWidget>

#include "app/language.h"

namespace tavelin::app {

MainWindowMenus::MainWindowMenus(QWidget* window, const UiPackage& package, TranslatorManager& translators,
                                 MainWindowActions actions, QObject* parent)
    : QObject(parent), window_(window), package_(package), translators_(translators), actions_(std::move(actions)) {
    // The tray gets this object as its menu target and is started only after the buttons below are
    // bound.
    tray_ = std::make_unique<TrayIcon>(window, package, *this);
    if (window) {
        // Connects the window's button of that object name to `slot` if the window has one; a
        // missing button is skipped without error.
        auto onClick = [&](const QString& name, auto slot) {
            if (auto* button = window->findChild<QAbstractButton*>(name))
                connect(button, &QAbstractButton::clicked, this, slot);
        };
        onClick(QStringLiteral("btn_more"), [this] { OpenMoreMenu(); });
        onClick(QStringLiteral("btn_min"), [this] { tray_->HideWindowToTray(); });
        // The language buttons may also sit in the window itself.
        onClick(QStringLiteral("zh_cn"), [this] { OnMenuControl(QStringLiteral("zh_cn")); });
        onClick(QStringLiteral("jp"), [this] { OnMenuControl(QStringLiteral("jp")); });
    }
    tray_->Start();
}

MainWindowMenus::~MainWindowMenus() = default;

void MainWindowMenus::OnMenuCommand(int command) {
    if (command == kMenuCheckFirmware) {
        if (actions_.checkFirmware) actions_.checkFirmware();
    } else if (command == kMenuClose) {
        // Queued, so the menu has closed before the window goes; closing the main window ends
        // the program.
        if (window_) QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
    }
}

void MainWindowMenus::OnMenuControl(const QString& name) {
    if (name == QLatin1String("zh_cn"))
        SwitchLanguage(translators_, package_, 1);
    else if (name == QLatin1String("jp"))  // "jp" selects English
        SwitchLanguage(translators_, package_, 0);
    else if (name == QLatin1String("btn_restore_factory") && actions_.factoryRestore)
        actions_.factoryRestore();
    else if (name == QLatin1String("autostart") && actions_.autostart) {
        AutostartState state;
        std::string error;
        // Toggles the setting from what is read now; when the read fails, Set is not tried, and
        // either failure shows the error text under a translated heading if a showError handler
        // was given.
        if (!actions_.autostart->Read(state, &error) || !actions_.autostart->Set(!state.on, &error)) {
            if (actions_.showError)
                actions_.showError(QCoreApplication::translate("", "Start with the desktop could not be changed:") +
                                   QStringLiteral("\n") + QString::fromStdString(error));
        }
    }
    else if (name == QLatin1String("show_window") && window_) {
        // A minimised window is restored first, since show alone leaves it minimised; raise and
        // activate then put it in front with focus.
        if (window_->isMinimized()) window_->showNormal();
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
}

QMenu* MainWindowMenus::OpenMoreMenu() { return ShowMoreMenu(window_, package_, *this); }

void MainWindowMenus::MenuBuilt(QMenu* menu) {
    // The language in use carries a check mark, and so does starting with the desktop while it
    // is on (read afresh: tavelinctl or another session may have changed it).
    const bool chinese = translators_.Chinese();
    // actions() hands back a copy of the list, so removing the autostart item inside the loop is
    // allowed.
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1String("autostart")) {
            if (!actions_.autostart) {
                menu->removeAction(action);
                continue;
            }
            AutostartState state;
            actions_.autostart->Read(state);
            action->setCheckable(true);
            action->setChecked(state.on);
            continue;
        }
        const bool isChinese = name == QLatin1String("zh_cn");
        if (!isChinese && name != QLatin1String("jp")) continue;
        action->setCheckable(true);
        // "zh_cn" is checked while Chinese is in use, "jp" otherwise.
        action->setChecked(isChinese == chinese);
    }
}

}  // namespace tavelin::app
