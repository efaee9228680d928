/*
 * Drives the tab icons' hover animation. The event filter on the tab bar turns mouse moves and
 * leaves into the hover and leave signals, whose handlers put a page into phase 1 ("in") or phase
 * 2 ("out") from frame 0 and wake the shared animation timeline. The timeline then calls
 * IsAnimating to learn whether any page still needs ticks, and OnNextFrame, which counts each
 * animating page down by the tick and moves it one frame per kFrameInterval. RefreshIcon turns a
 * page's phase and frame into the tab's icon, cut from a skin strip.
 */
#include "app/tab_ctrl2.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>

namespace tavelin::app {
namespace {

// Cuts one frame out of a horizontal strip. The frame is clamped, so asking for frame 7 of a
// 4-frame skin shows frame 3. The copy gets the strip's device pixel ratio so that a
// high-resolution strip keeps its logical size.
QIcon FrameIcon(const SkinImage& skin, int frame) {
    if (skin.IsNull()) return {};
    QPixmap pixmap = skin.pixmap.copy(skin.FrameSource(std::clamp(frame, 0, skin.frames - 1)));
    pixmap.setDevicePixelRatio(skin.pixmap.devicePixelRatio());
    return QIcon(pixmap);
}

SkinImage SkinNamed(const UiPackage* package, const QString& name) {
    return package ? package->Skin(name) : SkinImage();
}

}  // namespace

// A null package falls back to the one whose layout is being built, so pages made by generated
// layout code still resolve their skin names. Outside a layout build this stays null, and every
// skin comes out empty.
STabPage2::STabPage2(QWidget* parent, const UiPackage* package) : QWidget(parent), package_(package ? package : LayoutPackage()) {}

void STabPage2::SetInSkinName(const QString& name) {
    inName_ = name;
    inSkin_ = SkinNamed(package_, name);
}

void STabPage2::SetOutSkinName(const QString& name) {
    outName_ = name;
    outSkin_ = SkinNamed(package_, name);
}

STabCtrl2::STabCtrl2(QWidget* parent, const UiPackage* package) : QTabWidget(parent), package_(package ? package : LayoutPackage()) {
    // Registering lets the timeline call OnNextFrame and IsAnimating; the destructor unregisters
    // so that the timeline never reaches a destroyed control.
    AnimationTimeline::Instance().Register(this);
    // Without mouse tracking the bar sends MouseMove only while a button is held, and hover would
    // go unseen.
    tabBar()->setMouseTracking(true);
    tabBar()->installEventFilter(this);
    connect(this, &STabCtrl2::tabItemHover, this, &STabCtrl2::OnTabHover);
    connect(this, &STabCtrl2::tabItemLeave, this, &STabCtrl2::OnTabLeave);
}

STabCtrl2::~STabCtrl2() { AnimationTimeline::Instance().Unregister(this); }

void STabCtrl2::SetHeadBgSkinName(const QString& name) {
    headBgName_ = name;
    headBgSkin_ = SkinNamed(package_, name);
    update();
}

void STabCtrl2::SetIconSkinName(const QString& name) {
    iconSkinName_ = name;
    iconSkin_ = SkinNamed(package_, name);
    // Existing tabs take their icons from the new strip at once.
    for (int i = 0; i < count(); ++i) RefreshIcon(i);
}

STabPage2* STabCtrl2::Page(int index) const { return qobject_cast<STabPage2*>(widget(index)); }

void STabCtrl2::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    QWidget* page = widget(index);
    if (!qobject_cast<STabPage2*>(page)) {
        // Only STabPage2 children become pages; anything else stays a hidden child.
        removeTab(index);
        page->hide();
        return;
    }
    RefreshIcon(index);
}

bool STabCtrl2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tabBar()) {
        int now = hoveredTab_;
        // tabAt gives -1 over empty bar space, which counts as leaving the tab.
        if (event->type() == QEvent::MouseMove) now = tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Leave) now = -1;
        // Leave comes before hover, so moving from tab 1 to tab 2 emits leave(1) and then
        // hover(2).
        if (now != hoveredTab_) {
            const int before = hoveredTab_;
            hoveredTab_ = now;
            if (before >= 0) emit tabItemLeave(before);
            if (now >= 0) emit tabItemHover(now);
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

void STabCtrl2::OnTabHover(int index) {
    STabPage2* page = Page(index);
    if (!page) return;
    // Hovering restarts the in strip at frame 0, even in the middle of an out animation; the full
    // countdown delays the first step by one interval.
    page->phase_ = 1;
    page->frame_ = 0;
    page->countdown_ = kFrameInterval;
    RefreshIcon(index);
    AnimationTimeline::Instance().Wake();
}

void STabCtrl2::OnTabLeave(int index) {
    STabPage2* page = Page(index);
    if (!page) return;
    page->phase_ = 2;
    page->frame_ = 0;
    page->countdown_ = kFrameInterval;
    RefreshIcon(index);
    AnimationTimeline::Instance().Wake();
}

// A page that has reached the last frame of its in strip stays there until the mouse leaves and
// needs no ticks. With 4 frames, frame 3 holds.
bool STabCtrl2::Holding(const STabPage2& page) const {
    return page.phase_ == 1 && !page.inSkin_.IsNull() && page.frame_ >= page.inSkin_.frames - 1;
}

bool STabCtrl2::IsAnimating() const {
    for (int i = 0; i < count(); ++i) {
        const STabPage2* page = Page(i);
        // A phase-1 page without an in skin is not holding, so it gets one more tick, and
        // OnNextFrame ends it there.
        if (page && page->phase_ != 0 && !Holding(*page)) return true;
    }
    return false;
}

void STabCtrl2::OnNextFrame() {
    for (int i = 0; i < count(); ++i) {
        STabPage2* page = Page(i);
        if (!page || page->phase_ == 0) continue;
        page->countdown_ -= AnimationTimeline::kTickMilliseconds;
        // The page moves one frame only once its countdown drops below 1, then waits a full
        // interval again.
        if (page->countdown_ >= 1) continue;
        ++page->frame_;
        if (page->phase_ == 1) {
            // In phase 1 the frame stops at the strip's last frame and holds there; with no in
            // skin the animation simply ends.
            if (page->inSkin_.IsNull()) page->phase_ = 0;
            else page->frame_ = std::min(page->frame_, page->inSkin_.frames - 1);
        } else if (page->outSkin_.IsNull() || page->frame_ >= page->outSkin_.frames - 1) {
            if (!page->outSkin_.IsNull()) page->frame_ = page->outSkin_.frames - 1;
            page->phase_ = 0;
        }
        page->countdown_ = kFrameInterval;
        RefreshIcon(i);
    }
}

void STabCtrl2::RefreshIcon(int index) {
    STabPage2* page = Page(index);
    if (!page) return;
    QIcon icon;
    // Icon choice: the in or out strip while one of them plays, else the static icon skin at the
    // page's iconIndex or, when that is unset, at the tab index. For example, tab 2 with no
    // iconIndex shows frame 2.
    if (page->phase_ == 1 && !page->inSkin_.IsNull()) icon = FrameIcon(page->inSkin_, page->frame_);
    else if (page->phase_ == 2 && !page->outSkin_.IsNull()) icon = FrameIcon(page->outSkin_, page->frame_);
    else icon = FrameIcon(iconSkin_, page->iconIndex_ >= 0 ? page->iconIndex_ : index);
    setTabIcon(index, icon);
    // The size comes from the static icon skin's frame, else from the in strip's, in logical
    // pixels.
    if (!iconSkin_.IsNull()) setIconSize(iconSkin_.FrameSize());
    else if (!page->inSkin_.IsNull()) setIconSize(page->inSkin_.FrameSize());
}

void STabCtrl2::paintEvent(QPaintEvent* event) {
    if (!headBgSkin_.IsNull()) {
        QPainter painter(this);
        // The background's frame 0 is stretched over the control's whole width at the bar's
        // height, and it is drawn before the base paint so that the tabs draw over it.
        const QRect head(0, tabBar()->y(), width(), tabBar()->height());
        painter.drawPixmap(QRectF(head), headBgSkin_.pixmap, QRectF(headBgSkin_.FrameSource(0)));
    }
    QTabWidget::paintEvent(event);
}

}  // namespace tavelin::app
