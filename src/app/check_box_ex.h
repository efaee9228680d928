#pragma once
// A check box and a radio button with an extra icon skin beside the box and an offset for the
// text: "iconSkin", "iconPos" ("x,y"), "textX", "textY". Offsets count from where the button's
// label would start (just right of the box).
#include <QCheckBox>
#include <QRadioButton>

#include "app/ui_package.h"

namespace tavelin::app {

struct ExtendedButtonLook {
    const UiPackage* package = nullptr;  // resolves the icon skin's name; outlives the button
    SkinImage iconSkin;
    QString iconSkinName;
    QPoint iconPos;
    int textX = 0;
    int textY = 0;

    void SetIconSkin(const QString& name);
    void SetIconPos(const QString& text);
    QString IconPosText() const { return QStringLiteral("%1,%2").arg(iconPos.x()).arg(iconPos.y()); }
};

// Frame of the icon skin for the button's state: 2 pushed, 1 hovered, the last when checked, else 0.
int ExtendedButtonStateIndex(const QAbstractButton& button, int frames);

class SCheckBoxEx : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(QString iconSkin READ IconSkin WRITE SetIconSkin)
    Q_PROPERTY(QString iconPos READ IconPos WRITE SetIconPos)
    Q_PROPERTY(QString textX READ TextX WRITE SetTextX)
    Q_PROPERTY(QString textY READ TextY WRITE SetTextY)
public:
    // `package` (null: the one whose layout is being built, if any) resolves the icon skin;
    // it must outlive the button.
    explicit SCheckBoxEx(QWidget* parent = nullptr, const UiPackage* package = nullptr);
    QString IconSkin() const { return look_.iconSkinName; }
    void SetIconSkin(const QString& name) { look_.SetIconSkin(name); updateGeometry(); update(); }
    QString IconPos() const { return look_.IconPosText(); }
    void SetIconPos(const QString& text) { look_.SetIconPos(text); updateGeometry(); update(); }
    QString TextX() const { return QString::number(look_.textX); }
    void SetTextX(const QString& text) { look_.textX = ParseIntAttribute(text); updateGeometry(); update(); }
    QString TextY() const { return QString::number(look_.textY); }
    void SetTextY(const QString& text) { look_.textY = ParseIntAttribute(text); update(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    ExtendedButtonLook look_;
};

class SRadioBoxEx : public QRadioButton {
    Q_OBJECT
    Q_PROPERTY(QString iconSkin READ IconSkin WRITE SetIconSkin)
    Q_PROPERTY(QString iconPos READ IconPos WRITE SetIconPos)
    Q_PROPERTY(QString textX READ TextX WRITE SetTextX)
    Q_PROPERTY(QString textY READ TextY WRITE SetTextY)
public:
    // `package` (null: the one whose layout is being built, if any) resolves the icon skin;
    // it must outlive the button.
    explicit SRadioBoxEx(QWidget* parent = nullptr, const UiPackage* package = nullptr);
    QString IconSkin() const { return look_.iconSkinName; }
    void SetIconSkin(const QString& name) { look_.SetIconSkin(name); updateGeometry(); update(); }
    QString IconPos() const { return look_.IconPosText(); }
    void SetIconPos(const QString& text) { look_.SetIconPos(text); updateGeometry(); update(); }
    QString TextX() const { return QString::number(look_.textX); }
    void SetTextX(const QString& text) { look_.textX = ParseIntAttribute(text); updateGeometry(); update(); }
    QString TextY() const { return QString::number(look_.textY); }
    void SetTextY(const QString& text) { look_.textY = ParseIntAttribute(text); update(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    ExtendedButtonLook look_;
};

}  // namespace tavelin::app
