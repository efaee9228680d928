#pragma once
// The menus, the tray icon and the language switch bound to the main window: "btn_more" opens the
// more menu, "btn_min" hides the window to the tray, menu command 1 runs the firmware check and 6
// closes the window (which ends the program), the named items "zh_cn", "jp" and
// "btn_restore_factory" act as the window's controls of those names, and "autostart" (in both
// menus, checked while it is on) turns starting with the desktop on or off.
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/tray_menu.h"
#include "platform/autostart.h"

class QMenu;
class QWidget;

namespace tavelin::app {

class TranslatorManager;
class UiPackage;

struct MainWindowActions {
    std::function<void()> checkFirmware;   // menu command 1
    std::function<void()> factoryRestore;  // "btn_restore_factory"
    // "autostart": the user's setting (null: the item is left out); `showError` tells the user
    // why a change failed.
    std::shared_ptr<Autostart> autostart;
    std::function<void(const QString&)> showError;
};

class MainWindowMenus : public QObject, public IMenuTarget {
    Q_OBJECT
public:
    // `window`, `package` and `translators` must outlive the object. The tray icon is started
    // at once.
    MainWindowMenus(QWidget* window, const UiPackage& package, TranslatorManager& translators,
                    MainWindowActions actions, QObject* parent = nullptr);
    ~MainWindowMenus() override;

    void OnMenuCommand(int command) override;
    void OnMenuControl(const QString& name) override;
    void MenuBuilt(QMenu* menu) override;

    // "btn_more": the more menu below the button (null when there is none).
    QMenu* OpenMoreMenu();
    TrayIcon& tray() { return *tray_; }

private:
    QPointer<QWidget> window_;
    const UiPackage& package_;
    TranslatorManager& translators_;
    MainWindowActions actions_;
    std::unique_ptr<TrayIcon> tray_;
};

}  // namespace tavelin::app
