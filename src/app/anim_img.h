#pragma once
// An image that plays a multi-frame skin when the mouse enters ("ani_in") and another once it has
// left ("ani_out"), or replays "ani_in" every "autorun" seconds.
#include <QWidget>

#include "app/animation_timeline.h"
#include "app/ui_package.h"

namespace tavelin::app {

class SAnimImg : public QWidget, public IAnimationFrameHandler {
    Q_OBJECT
    Q_PROPERTY(QString interval READ IntervalText WRITE SetIntervalText)
    Q_PROPERTY(QString autorun READ AutorunText WRITE SetAutorunText)
    Q_PROPERTY(QString ani_in READ InImageName WRITE SetInImageName)
    Q_PROPERTY(QString ani_out READ OutImageName WRITE SetOutImageName)
public:
    // `package` (null: the one whose layout is being built, if any) resolves the skin names;
    // it must outlive the image.
    explicit SAnimImg(QWidget* parent = nullptr, const UiPackage* package = nullptr);
    ~SAnimImg() override;

    int Phase() const { return phase_; }
    int Frame() const { return frame_; }

    QString IntervalText() const { return QString::number(interval_); }
    void SetIntervalText(const QString& text);
    QString AutorunText() const { return QString::number(autorun_); }
    void SetAutorunText(const QString& text);
    QString InImageName() const { return inName_; }
    void SetInImageName(const QString& name);
    QString OutImageName() const { return outName_; }
    void SetOutImageName(const QString& name);
    void SetImages(const SkinImage& in, const SkinImage& out);

    void OnNextFrame() override;
    bool IsAnimating() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Advance();
    bool HoldingLastInFrame() const;

    const UiPackage* package_;
    int interval_ = 50;
    int autorun_ = -1;
    SkinImage inImage_;
    SkinImage outImage_;
    int phase_ = 0;
    int frame_ = 0;
    int frameElapsed_ = 0;
    bool autorunActive_ = false;
    int autorunDelay_ = 0;
    int autorunElapsed_ = 0;
    int hoverCount_ = 0;
    QString inName_, outName_;
};

}  // namespace tavelin::app
