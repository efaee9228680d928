/*
 * Paints a check box or radio button with a skin icon frame between the style's indicator and the
 * text, and reports a matching size hint. Both widget classes forward to the same Layout,
 * PreferredSize and Paint functions, with a flag that picks the radio or check-box style elements.
 * Paint takes its geometry from Layout, so the icon and text land where Layout puts them. The
 * setters on ExtendedButtonLook resolve the skin through the package, and ExtendedButtonStateIndex
 * picks which frame of that skin to draw.
 */
#include "app/check_box_ex.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace tavelin::app {
namespace {

struct Geometry {
    QRect box;
    QPoint iconTopLeft;
    QRect text;
};

// The origin is the first pixel right of the indicator plus the style's label spacing. For
// example, box right 15, spacing 4, iconPos (2,0), a 16-wide icon and textX 3 give origin 20 and
// textLeft 20+2+3+16+4 = 45. With no skin, the icon width and the second spacing are left out.
Geometry Layout(const QAbstractButton& button, const ExtendedButtonLook& look, const QStyleOptionButton& option, bool radio) {
    const QStyle* style = button.style();
    Geometry g;
    g.box = style->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &button);
    const int spacing = style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, &option, &button);
    const int origin = g.box.right() + 1 + spacing;
    const QSize icon = look.iconSkin.FrameSize();
    // The icon is centred vertically in the button before iconPos.y shifts it; with no skin its
    // top is just the offset.
    const int iconTop = look.iconSkin.IsNull() ? 0 : (button.height() - icon.height()) / 2;
    g.iconTopLeft = QPoint(origin + look.iconPos.x(), iconTop + look.iconPos.y());
    const int textLeft = origin + look.iconPos.x() + look.textX + (look.iconSkin.IsNull() ? 0 : icon.width() + spacing);
    // iconPos.y moves the text as well as the icon, and textY adds to it. The width is clamped at
    // zero so a narrow button never yields a negative rectangle.
    g.text = QRect(textLeft, look.iconPos.y() + look.textY, std::max(0, button.width() - textLeft), button.height());
    return g;
}

// Sums the same parts as Layout from a fresh option without state, plus 2 pixels of slack on the
// width.
QSize PreferredSize(const QAbstractButton& button, const ExtendedButtonLook& look, bool radio) {
    QStyleOptionButton option;
    option.initFrom(&button);
    const QStyle* style = button.style();
    const QRect box = style->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &button);
    const int spacing = style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, &option, &button);
    const QSize icon = look.iconSkin.FrameSize();
    const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    int width = box.width() + spacing + look.iconPos.x() + look.textX + text.width() + 2;
    if (!look.iconSkin.IsNull()) width += icon.width() + spacing;
    // Absolute offsets are used because a shift either way needs extra height. The final 4 pixels
    // are a margin on the tallest of indicator, icon and text.
    const int height = std::max({box.height(), icon.height() + std::abs(look.iconPos.y()), text.height() + std::abs(look.textY)}) + 4;
    return QSize(width, height);
}

void Paint(QAbstractButton& button, const ExtendedButtonLook& look, bool radio) {
    QStylePainter painter(&button);
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    // Sunken and On/Off are set by hand from the button, so the indicator and icon frame follow
    // isDown and isChecked.
    if (button.isDown()) option.state |= QStyle::State_Sunken;
    option.state |= button.isChecked() ? QStyle::State_On : QStyle::State_Off;
    const Geometry g = Layout(button, look, option, radio);

    // The indicator gets a copy of the option whose rectangle is narrowed to the indicator alone.
    QStyleOptionButton boxOption = option;
    boxOption.rect = g.box;
    painter.drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, boxOption);

    if (!look.iconSkin.IsNull()) {
        const int frame = ExtendedButtonStateIndex(button, look.iconSkin.frames);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Draws the chosen frame's source rectangle into the frame's size at the laid-out
        // position; smooth transform keeps a 2x skin sharp when scaled.
        painter.drawPixmap(QRectF(g.iconTopLeft, look.iconSkin.FrameSize()), look.iconSkin.pixmap, QRectF(look.iconSkin.FrameSource(frame)));
    }
    painter.drawItemText(g.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, button.palette(), button.isEnabled(), button.text(), QPalette::WindowText);
    if (button.hasFocus() && button.focusPolicy() != Qt::NoFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(&button);
        // The focus frame wraps the text's own bounding box, 2 pixels wider and 1 taller on each
        // side, rather than the whole text rectangle.
        focus.rect = button.fontMetrics().boundingRect(g.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, button.text()).adjusted(-2, -1, 2, 1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace

void ExtendedButtonLook::SetIconSkin(const QString& name) {
    iconSkinName = name;
    // The name is kept even without a package, so the property reads back what was set while the
    // skin stays empty.
    iconSkin = package ? package->Skin(name) : SkinImage();
}

void ExtendedButtonLook::SetIconPos(const QString& text) {
    const QStringList parts = text.split(',');
    // Expects "x,y"; missing parts are passed on as empty strings.
    iconPos = QPoint(ParseIntAttribute(parts.value(0)), ParseIntAttribute(parts.value(1)));
}

int ExtendedButtonStateIndex(const QAbstractButton& button, int frames) {
    // Priority is pushed, then hovered, then checked; the result is clamped to the last frame.
    // With 2 frames, pushed gives 1 and checked gives 1; with one frame, every state gives 0; with
    // none, 0 is returned.
    if (frames <= 0) return 0;
    int index = 0;
    if (button.isDown()) index = 2;
    else if (button.underMouse()) index = 1;
    else if (button.isChecked()) index = frames - 1;
    return std::min(index, frames - 1);
}

// Without an explicit package the layout package is used.
SCheckBoxEx::SCheckBoxEx(QWidget* parent, const UiPackage* package) : QCheckBox(parent) { look_.package = package ? package : LayoutPackage(); }
QSize SCheckBoxEx::sizeHint() const { return PreferredSize(*this, look_, false); }
void SCheckBoxEx::paintEvent(QPaintEvent*) { Paint(*this, look_, false); }

SRadioBoxEx::SRadioBoxEx(QWidget* parent, const UiPackage* package) : QRadioButton(parent) { look_.package = package ? package : LayoutPackage(); }
QSize SRadioBoxEx::sizeHint() const { return PreferredSize(*this, look_, true); }
void SRadioBoxEx::paintEvent(QPaintEvent*) { Paint(*this, look_, true); }

}  // namespace tavelin::app
