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
    tray_ = std::make_unique<TrayIcon>(window, package, *this);
    if (window) {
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
    else if (name == QLatin1String("show_window") && window_) {
        if (window_->isMinimized()) window_->showNormal();
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
}

QMenu* MainWindowMenus::OpenMoreMenu() {
    QMenu* menu = ShowMoreMenu(window_, package_, *this);
    if (!menu) return nullptr;
    // The language in use carries a check mark.
    const bool chinese = translators_.Chinese();
    for (QAction* action : menu->actions()) {
        const bool isChinese = action->objectName() == QLatin1String("zh_cn");
        if (!isChinese && action->objectName() != QLatin1String("jp")) continue;
        action->setCheckable(true);
        action->setChecked(isChinese == chinese);
    }
    return menu;
}

}  // namespace tavelin::app
