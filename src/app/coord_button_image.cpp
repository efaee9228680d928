/*
 * Shows a keyboard picture whose keys are the items read from a coordinates file and lets the user
 * hover, press and select them. Draw layers each key's colour, the background image, the hover and
 * checked overlays cut out per key, and a caption strip for checked keys with a tip. Mouse events
 * hit-test items_, keep each item's pressed and hover flags and pass presses and releases to
 * listener_. If the listener does not consume a press, the selection mode is applied. Images and
 * the coordinates file name are resolved through the package, and a disabled widget repaints the
 * same picture grey and faint.
 */
#include "app/coord_button_image.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QFontMetrics>
#include <QToolTip>

#include "app/ui_package.h"

namespace tavelin::app {
namespace {

// CoordRect's right and bottom are exclusive, while QRect's two-point constructor is inclusive,
// hence the minus one. Left 10 and right 50 give a QRect 40 wide.
QRect ToQRect(const CoordRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

QString KeyToolTip(const CoordButtonItem& item) {
    // A tip comes already worded by its owner; a bare key name is shown in the interface language.
    if (!item.tip.empty()) return QString::fromStdString(item.tip);
    // The key name is looked up in the empty translation context.
    return QCoreApplication::translate("", item.name.c_str());
}

}  // namespace

CoordButtonImage::CoordButtonImage(QWidget* parent, const UiPackage* package) : QWidget(parent), package_(package ? package : LayoutPackage()) {
    // Tracking delivers moves without a button held, which drive per-key hover. Widget-level hover
    // events are turned off because hover is tracked per key instead.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
}

QPixmap CoordButtonImage::LoadImage(const QString& name) const {
    // A missing package or empty name gives a null pixmap, which every drawing step skips.
    return package_ && !name.isEmpty() ? package_->Image(name) : QPixmap();
}

void CoordButtonImage::SetBackgroundName(const QString& name) {
    bgName_ = name;
    bgImage_ = LoadImage(name);
    // Only the background changes the size hint, so only this setter updates the geometry.
    updateGeometry();
    update();
}

void CoordButtonImage::SetHoverImageName(const QString& name) {
    hoverName_ = name;
    hoverImage_ = LoadImage(name);
    update();
}

void CoordButtonImage::SetCheckedImageName(const QString& name) {
    checkedName_ = name;
    checkedImage_ = LoadImage(name);
    update();
}

void CoordButtonImage::SetSelectionModeText(const QString& text) { selectionMode_ = ParseIntAttribute(text, 0); }

void CoordButtonImage::SetCoordinatesFile(const QString& value) {
    coordinatesFile_ = package_ ? package_->ResolveString(value) : value;
    // An empty value returns early and keeps the keys already loaded.
    if (coordinatesFile_.isEmpty()) return;
    // A relative file name is joined to the application's directory before loading; the result
    // replaces every item.
    const std::string path = JoinCoordinatesPath(ApplicationDirectory().toStdString(), coordinatesFile_.toStdString());
    items_ = LoadCoordinatesFile(path);
    update();
}

void CoordButtonImage::SetItemTip(const QString& tip, int id) {
    tavelin::app::SetItemTip(items_, tip.toStdString(), id);
    update();
}

void CoordButtonImage::SetItemChecked(int id, int value) {
    tavelin::app::SetItemChecked(items_, id, value);
    update();
}

void CoordButtonImage::ToggleItem(int id) {
    tavelin::app::ToggleItem(items_, id);
    update();
}

bool CoordButtonImage::GetItem(int id, CoordButtonItem* out) const {
    const CoordButtonItem* item = FindItem(items_, id);
    // A null out pointer turns the call into a bare existence check.
    if (item && out) *out = *item;
    return item != nullptr;
}

QSize CoordButtonImage::sizeHint() const {
    // The background's device-independent size wins. Otherwise the keys' union is measured from
    // the origin, and 100x40 is used when there are no keys.
    if (!bgImage_.isNull()) return bgImage_.deviceIndependentSize().toSize();
    QRect bounds;
    for (const CoordButtonItem& item : items_) bounds |= ToQRect(item.rect);
    return bounds.isEmpty() ? QSize(100, 40) : QSize(bounds.right() + 1, bounds.bottom() + 1);
}

void CoordButtonImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isEnabled()) {
        Draw(painter);
        return;
    }
    // Disabled (no keyboard to configure): the picture is drawn grey and faint, so that it does
    // not look as if a click on it could do anything.
    const qreal ratio = devicePixelRatioF();
    // The offscreen image uses the screen's pixel ratio so the grey copy is as sharp as the normal
    // one.
    QImage picture(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter offscreen(&picture);
        Draw(offscreen);
    }
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int grey = qGray(line[x]);  // premultiplied: stays within the alpha
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    // The greyed picture is drawn at 45% opacity over whatever lies behind the widget.
    painter.setOpacity(0.45);
    painter.drawImage(rect(), picture);
}

void CoordButtonImage::changeEvent(QEvent* event) {
    // The enabled and disabled pictures differ, so a change of state needs a repaint.
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

void CoordButtonImage::Draw(QPainter& painter) const {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Key colours go under the background so that any transparent parts of it show each key's
    // colour.
    for (const CoordButtonItem& item : items_)
        painter.fillRect(ToQRect(item.rect), QColor::fromRgba(item.color));
    if (!bgImage_.isNull()) painter.drawPixmap(rect(), bgImage_);
    auto overlay = [&](const QPixmap& image, auto flag) {
        if (image.isNull()) return;
        const qreal ratio = image.devicePixelRatio();
        for (const CoordButtonItem& item : items_) {
            if (!(item.*flag)) continue;
            const QRect target = ToQRect(item.rect);
            // The source is the key's rectangle scaled by the overlay's pixel ratio, so a 2x
            // overlay must share the background's layout. A key at (10,20,40,38) reads
            // (20,40,80,76) from it.
            const QRectF source(target.x() * ratio, target.y() * ratio, target.width() * ratio, target.height() * ratio);
            painter.drawPixmap(QRectF(target), image, source);
        }
    };
    overlay(hoverImage_, &CoordButtonItem::hover);
    // Checked is drawn after hover, so its tint lies on top where both apply.
    overlay(checkedImage_, &CoordButtonItem::checked);
    // A reassigned key names what it does now along its lower edge (the part of its tip after
    // " : "), on a dark strip so that it reads on any keycap.
    // Small enough that the strip keeps to the lower third of a key and leaves its legend whole.
    QFont small = font();
    small.setPixelSize(9);
    small.setBold(true);
    painter.setFont(small);
    const QFontMetrics metrics(small);
    for (const CoordButtonItem& item : items_) {
        if (!item.checked) continue;
        const QString tip = QString::fromStdString(item.tip);
        const qsizetype split = tip.indexOf(QStringLiteral(" : "));
        if (split < 0) continue;
        const QRect key = ToQRect(item.rect);
        // The caption is the text after the three-character separator, cut with an ellipsis to the
        // key's width less 4.
        const QString text = metrics.elidedText(tip.mid(split + 3), Qt::ElideRight, key.width() - 4);
        // The strip is one font line high, sits on the key's bottom edge and is inset 1 pixel at
        // each side.
        const QRect strip(key.left() + 1, key.bottom() - metrics.height(), key.width() - 2, metrics.height());
        painter.fillRect(strip, QColor(10, 12, 16, 210));
        painter.setPen(QColor(0xf2, 0xc1, 0x4e));
        painter.drawText(strip, Qt::AlignCenter, text);
    }
}

void CoordButtonImage::Notify(int hit, int phase, QMouseEvent* event) {
    // hit must be a valid index into items_, as given by HitTest.
    const CoordButtonItem& item = items_[static_cast<size_t>(hit)];
    const QPoint pos = event->position().toPoint();
    if (listener_) {
        // Mouse buttons and keyboard modifiers are merged into one bit set for the listener.
        const unsigned flags = static_cast<unsigned>(event->buttons().toInt()) | static_cast<unsigned>(event->modifiers().toInt());
        // A non-zero answer from the listener consumes the event, so the built-in selection is
        // skipped.
        if (listener_->OnCoordButtonClick(item.id, QString::fromStdString(item.name), phase, flags, pos.x(), pos.y()) != 0) return;
    }
    // Selection is applied only on press (phase 0), never on release.
    if (phase == 0 && ApplySelection(items_, hit, selectionMode_)) update();
}

void CoordButtonImage::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to QWidget, and presses outside every key are ignored.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    const int hit = HitTest(items_, pos.x(), pos.y());
    if (hit < 0) return;
    // The listener hears the press before the key is marked pressed.
    Notify(hit, 0, event);
    items_[static_cast<size_t>(hit)].pressed = 1;
    update();
}

void CoordButtonImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const int hit = HitTest(items_, pos.x(), pos.y());
    if (hit < 0) return;
    // The release phase is sent only for a key that recorded the press.
    if (items_[static_cast<size_t>(hit)].pressed) Notify(hit, 1, event);
    items_[static_cast<size_t>(hit)].pressed = 0;
    update();
}

void CoordButtonImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // UpdateHover returns the hovered item's index, or a negative value when no key is under the
    // pointer.
    const int last = UpdateHover(items_, pos.x(), pos.y());
    const QString tip = last < 0 ? QString() : KeyToolTip(items_[static_cast<size_t>(last)]);
    // The tip is replaced only when its text changes. A visible tip is shown again at once so it
    // follows the pointer from key to key, and an empty one is hidden.
    if (tip != toolTip()) {
        setToolTip(tip);
        if (tip.isEmpty()) QToolTip::hideText();
        else if (QToolTip::isVisible()) QToolTip::showText(event->globalPosition().toPoint(), tip, this);
    }
    update();
}

void CoordButtonImage::leaveEvent(QEvent*) {
    // Clears every hover flag so that no key stays lit once the pointer has gone.
    for (CoordButtonItem& item : items_) item.hover = 0;
    setToolTip(QString());
    update();
}

}  // namespace tavelin::app
