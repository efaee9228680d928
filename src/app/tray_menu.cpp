/*
 * Builds menus from the package's XML menu resources and ties each item to an IMenuTarget. It also
 * keeps the tray icon: its tooltip, its menu rebuilt at every opening, its left-click toggle, and
 * a timer that retries while no system tray exists. FillMenu checks the root element and hands the
 * items to the recursive ReadItems. LoadMenu and ShowMoreMenu wrap it for a new menu;
 * TrayIcon::RebuildMenu uses it for the tray's own. A TrayIcon shows nothing until Start is
 * called.
 */
#include "app/tray_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QXmlStreamReader>

#include "app/ui_package.h"

namespace tavelin::app {
namespace {

// The text itself is the key in the empty context; with no matching translation it comes back
// unchanged.
QString Translate(const QString& text) {
    return QCoreApplication::translate("", text.toUtf8().constData());
}

// Reads the items of the element the reader stands in, up to its end, into `menu`.
void ReadItems(QXmlStreamReader& xml, QMenu* menu, IMenuTarget& target) {
    // readNextStartElement returns false at the end tag of the current element, which is what ends
    // each level of recursion. Tag names are lowercased, so "Item" and "SEP" are accepted.
    while (xml.readNextStartElement()) {
        const QString tag = xml.name().toString().toLower();
        if (tag == QLatin1String("sep")) {
            menu->addSeparator();
            xml.skipCurrentElement();
            continue;
        }
        if (tag != QLatin1String("item")) {
            xml.skipCurrentElement();
            continue;
        }
        const auto attributes = xml.attributes();
        const QString text = Translate(attributes.value(QLatin1String("text")).toString());
        const QString name = attributes.value(QLatin1String("name")).toString();
        // The id may be decimal or "0x" hex; a missing or unreadable id gives 0, meaning no
        // command.
        const int id = ParseIntAttribute(attributes.value(QLatin1String("id")).toString(), 0);
        // An item with items of its own opens a submenu; it is only read once its children are.
        auto* sub = new QMenu(text, menu);
        ReadItems(xml, sub, target);
        // An item with at least one child item or separator becomes a submenu, and its own id and
        // name go unused.
        if (!sub->actions().isEmpty()) {
            menu->addMenu(sub);
            continue;
        }
        delete sub;
        QAction* action = menu->addAction(text);
        // A positive id takes precedence over a name. An item with neither is still shown but does
        // nothing.
        if (id > 0) {
            action->setData(id);
            // With the menu as the context object, the connection ends with the menu. The target
            // is captured by reference and must outlive the menu.
            QObject::connect(action, &QAction::triggered, menu, [&target, id] { target.OnMenuCommand(id); });
        } else if (!name.isEmpty()) {
            action->setObjectName(name);
            QObject::connect(action, &QAction::triggered, menu, [&target, name] { target.OnMenuControl(name); });
        }
    }
}

}  // namespace

bool FillMenu(const UiPackage& package, const QString& resource, IMenuTarget& target, QMenu* menu) {
    QFile file(package.FilePath(resource));
    // FilePath gives an empty name when the index does not list the resource.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement()) return false;
    const QString root = xml.name().toString().toLower();
    if (root != QLatin1String("menu") && root != QLatin1String("menuroot") && root != QLatin1String("menuitem"))
        return false;
    // When a parse error follows some items, those items stay in the menu even though the result
    // is false.
    ReadItems(xml, menu, target);
    return !xml.hasError();
}

QMenu* LoadMenu(const UiPackage& package, const QString& resource, IMenuTarget& target, QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (FillMenu(package, resource, target, menu)) return menu;
    delete menu;
    return nullptr;
}

QMenu* ShowMoreMenu(QWidget* window, const UiPackage& package, IMenuTarget& target) {
    if (!window) return nullptr;
    // findChild searches the whole tree below the window by object name.
    auto* button = window->findChild<QWidget*>(QStringLiteral("btn_more"));
    if (!button) return nullptr;
    QMenu* menu = LoadMenu(package, QStringLiteral("SMENUEX:menu_more"), target, window);
    if (!menu) return nullptr;
    menu->setObjectName(QStringLiteral("menu_more"));
    // The popup frees itself on closing, so the returned pointer is only valid until then.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // States are marked before the popup so that they show when the menu first appears.
    target.MenuBuilt(menu);
    // Popping up at the button's bottom-left corner places the menu just below it, left-aligned.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    return menu;
}

TrayIcon::TrayIcon(QWidget* window, const UiPackage& package, IMenuTarget& target, QObject* parent)
    : QObject(parent), window_(window), package_(package), target_(target) {
    trayAvailable_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    icon_ = new QSystemTrayIcon(this);
    const QString iconFile = package_.FilePath(QStringLiteral("ICON:ICON_LOGO"));
    if (!iconFile.isEmpty()) icon_->setIcon(QIcon(iconFile));
    // The tray menu has no parent, so the destructor deletes it.
    menu_ = new QMenu();
    menu_->setObjectName(QStringLiteral("menu_tray"));
    // Rebuilding at every opening picks up the current language and the states that MenuBuilt
    // marks.
    connect(menu_, &QMenu::aboutToShow, this, &TrayIcon::RebuildMenu);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
    retry_ = new QTimer(this);
    retry_->setInterval(1000);
    connect(retry_, &QTimer::timeout, this, [this] { RetryNow(); });
    UpdateToolTip();
    // Built once now, so menu() has items before it is first opened.
    RebuildMenu();
    // The filter catches the window's LanguageChange so that the tooltip is translated again.
    if (window_) window_->installEventFilter(this);
}

TrayIcon::~TrayIcon() {
    if (window_) window_->removeEventFilter(this);
    // The icon lets go of the menu before it is deleted.
    icon_->setContextMenu(nullptr);
    delete menu_;
}

void TrayIcon::SetTrayCheck(std::function<bool()> available) { trayAvailable_ = std::move(available); }

void TrayIcon::SetRetry(int intervalMs, int attempts) {
    retry_->setInterval(intervalMs);
    attempts_ = attempts;
}

void TrayIcon::Start() {
    if (trayAvailable_()) {
        Show();
        return;
    }
    // The count is reset at each Start. By default that is 30 tries 1000 ms apart, about 30 s.
    attemptsLeft_ = attempts_;
    retry_->start();
}

bool TrayIcon::RetryNow() {
    if (IsShown()) return false;
    if (trayAvailable_()) {
        retry_->stop();
        Show();
        return false;
    }
    // With 3 attempts, the first two timeouts still wait, and the third stops the timer. An
    // attempt count of 0 or less stops at the first timeout.
    if (--attemptsLeft_ > 0) return true;
    retry_->stop();
    // No tray came: a window hidden now could never be brought back.
    if (window_ && !window_->isVisible()) window_->showMinimized();
    return false;
}

bool TrayIcon::IsShown() const { return icon_->isVisible(); }

bool TrayIcon::IsWaitingForTray() const { return retry_->isActive(); }

void TrayIcon::Show() {
    // The desktop's tray may restart; Qt adds the icon again when it does.
    icon_->show();
}

void TrayIcon::HideWindowToTray() {
    if (!window_) return;
    // IsShown means the tray icon itself is visible.
    if (IsShown())
        window_->hide();
    else
        window_->showMinimized();
}

void TrayIcon::ToggleWindow() {
    if (!window_) return;
    // Only a window that is visible and not minimised is hidden. A minimised window is restored
    // instead.
    if (window_->isVisible() && !window_->isMinimized()) {
        window_->hide();
        return;
    }
    // showNormal undoes minimising first; raise and activateWindow bring the window to the front.
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) ToggleWindow();
    // A right click (Context) opens the tray menu, which the icon does itself.
}

void TrayIcon::RebuildMenu() {
    menu_->clear();
    // clear removes the actions but not the submenus, which ReadItems made as child menus. Without
    // this they would pile up with every opening.
    for (auto* sub : menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
    // A failed or partial build leaves an empty menu, and MenuBuilt is still called on it.
    if (!FillMenu(package_, QStringLiteral("SMENU:menu_tray"), target_, menu_)) menu_->clear();
    target_.MenuBuilt(menu_);
}

void TrayIcon::UpdateToolTip() {
    // "tray_tip" falls back to "app_name". The connection line is added only after SetConnected
    // has been called at least once.
    QString tip = package_.String(QStringLiteral("tray_tip"));
    if (tip.isEmpty()) tip = package_.String(QStringLiteral("app_name"));
    tip = Translate(tip);
    if (connected_ >= 0)
        tip += QStringLiteral("\n") + Translate(connected_ ? QStringLiteral("Keyboard connected") : QStringLiteral("Keyboard not connected"));
    icon_->setToolTip(tip);
}

void TrayIcon::SetConnected(bool connected) {
    connected_ = connected ? 1 : 0;
    UpdateToolTip();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    // The event is only watched, not consumed, so the window still gets it.
    if (watched == window_ && event->type() == QEvent::LanguageChange) UpdateToolTip();
    return QObject::eventFilter(watched, event);
}

}  // namespace tavelin::app
