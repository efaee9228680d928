#pragma once
// The main window's menus and its icon in the notification area. Menus come from the package
// ("SMENUEX:menu_more" under the button "btn_more", "SMENU:menu_tray" on the tray icon) and are
// built afresh at every opening. An item with an id reaches the main window as a menu command
// (1 checks the firmware, 6 closes the program); any other named item reaches it as an event of
// the control of that name ("zh_cn", "jp", "btn_restore_factory", "autostart"). Left click on the tray icon
// hides the window or shows and raises it; right click opens the tray menu; "btn_min" hides the
// window to the tray. While the desktop has no tray yet the icon is retried for a while, and a
// window that would otherwise be unreachable is shown.
#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class QMenu;
class QTimer;
class QWidget;

namespace tavelin::app {

class UiPackage;

inline constexpr int kMenuCheckFirmware = 1;
inline constexpr int kMenuClose = 6;

// Where the menus' choices go: the main window.
class IMenuTarget {
public:
    virtual ~IMenuTarget() = default;
    // An item with an identifier.
    virtual void OnMenuCommand(int command) = 0;
    // Any other item, by its name, as if the window's own control of that name was clicked.
    virtual void OnMenuControl(const QString& name) = 0;
    // A menu was just built from the package: the target marks the items that show a state.
    virtual void MenuBuilt(QMenu* /*menu*/) {}
};

// Builds the menu resource `resource` (root "menu", or "menuRoot"/"menuItem" for the extended
// kind; "item" elements with "id", "name" and "text", nested items as submenus, "sep" lines),
// texts translated in the empty context. Null when the resource is missing or malformed.
QMenu* LoadMenu(const UiPackage& package, const QString& resource, IMenuTarget& target, QWidget* parent);
// The same into an existing menu; false when the resource is missing or malformed.
bool FillMenu(const UiPackage& package, const QString& resource, IMenuTarget& target, QMenu* menu);

// Opens the more menu below "btn_more" of `window`, left-aligned with it. Null (nothing shown)
// when the window has no "btn_more" or the menu cannot be loaded. The menu deletes itself once
// closed.
QMenu* ShowMoreMenu(QWidget* window, const UiPackage& package, IMenuTarget& target);

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `window`, `package` and `target` must outlive the icon.
    TrayIcon(QWidget* window, const UiPackage& package, IMenuTarget& target, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon, or starts retrying when the desktop has no tray yet.
    void Start();
    // The tray check (tests replace it) and the retry pace: `attempts` tries `intervalMs` apart.
    void SetTrayCheck(std::function<bool()> available);
    void SetRetry(int intervalMs, int attempts);
    // One retry; true while the icon is still waiting for a tray.
    bool RetryNow();
    bool IsShown() const;
    bool IsWaitingForTray() const;

    // "btn_min": hides the window; without a tray icon the window is minimised instead, so it
    // stays reachable.
    void HideWindowToTray();
    // Left click: hides a visible window; shows, raises and activates a hidden one.
    void ToggleWindow();
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon* icon() const { return icon_; }
    // The tooltip says whether the keyboard is connected.
    void SetConnected(bool connected);
    // The tray menu, rebuilt from the package whenever it opens.
    QMenu* menu() const { return menu_; }
    // Rebuilds the tray menu now (what opening it does).
    void RebuildMenu();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void UpdateToolTip();
    void Show();

    QPointer<QWidget> window_;
    const UiPackage& package_;
    IMenuTarget& target_;
    QSystemTrayIcon* icon_ = nullptr;
    int connected_ = -1;  // -1 not known yet, else 0 or 1
    QMenu* menu_ = nullptr;
    QTimer* retry_ = nullptr;
    std::function<bool()> trayAvailable_;
    int attemptsLeft_ = 0;
    int attempts_ = 30;
};

}  // namespace tavelin::app
