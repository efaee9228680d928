/*
 * Runs an animated image as a three-phase state: 0 is idle on frame 0 of the in image, 1 plays the
 * in image, and 2 plays the out image. The shared AnimationTimeline calls OnNextFrame every tick
 * while IsAnimating reports that more ticks matter. OnNextFrame counts milliseconds and calls
 * Advance once per interval_. enterEvent restarts phase 1, and leaveEvent lets a held last frame
 * move on to phase 2. With autorun set, a finished in animation returns to phase 0 and starts a
 * countdown that begins phase 1 again.
 */
#include "app/anim_img.h"

#include <QPainter>

namespace tavelin::app {

// The widget stays registered for its whole life. The destructor must unregister it because the
// timeline keeps the raw pointer.
SAnimImg::SAnimImg(QWidget* parent, const UiPackage* package) : QWidget(parent), package_(package ? package : LayoutPackage()) { AnimationTimeline::Instance().Register(this); }

SAnimImg::~SAnimImg() { AnimationTimeline::Instance().Unregister(this); }

// The interval is never below one tick: "5" becomes 10, since a frame cannot advance faster than
// the timeline ticks.
void SAnimImg::SetIntervalText(const QString& text) { interval_ = std::max(AnimationTimeline::kTickMilliseconds, ParseIntAttribute(text, 50)); }

void SAnimImg::SetAutorunText(const QString& text) {
    autorun_ = ParseIntAttribute(text, -1);
    autorunActive_ = autorun_ >= 0;
    // "3" gives a 3000 ms countdown, and a negative value turns autorun off. Wake starts the timer
    // if the countdown makes this image animate.
    autorunDelay_ = autorun_ >= 0 ? autorun_ * 1000 : 0;
    autorunElapsed_ = 0;
    AnimationTimeline::Instance().Wake();
}

void SAnimImg::SetInImageName(const QString& name) {
    inName_ = name;
    inImage_ = package_ ? package_->Skin(name) : SkinImage();
    // The size hint follows the in image, so the layout is asked to recompute.
    updateGeometry();
    update();
}

void SAnimImg::SetOutImageName(const QString& name) {
    outName_ = name;
    // The out image affects neither the size nor the current picture, so there is no relayout or
    // repaint.
    outImage_ = package_ ? package_->Skin(name) : SkinImage();
}

void SAnimImg::SetImages(const SkinImage& in, const SkinImage& out) {
    inImage_ = in;
    outImage_ = out;
    updateGeometry();
    update();
}

bool SAnimImg::HoldingLastInFrame() const {
    return phase_ == 1 && autorun_ == -1 && !inImage_.IsNull() && frame_ >= inImage_.frames - 1;
}

bool SAnimImg::IsAnimating() const {
    if (autorunActive_) return true;
    if (phase_ == 1) {
        if (inImage_.IsNull()) return false;
        // Holding the last frame changes nothing until the mouse leaves and an "out" image exists.
        if (HoldingLastInFrame()) return hoverCount_ <= 0 && !outImage_.IsNull();
        return true;
    }
    // Phase 0 without autorun animates nothing, which lets the timeline stop.
    return phase_ == 2 && !outImage_.IsNull();
}

void SAnimImg::OnNextFrame() {
    const int tick = AnimationTimeline::kTickMilliseconds;
    if (phase_ != 0) {
        frameElapsed_ += tick;
        // With interval 50, Advance runs on every fifth 10 ms tick.
        if (frameElapsed_ >= interval_) {
            Advance();
            frameElapsed_ = 0;
        }
    }
    if (autorunActive_) {
        autorunElapsed_ += tick;
        if (autorunElapsed_ >= autorunDelay_) {
            autorunElapsed_ = 0;
            frame_ = 0;
            autorunActive_ = false;
            phase_ = 1;
        }
    }
}

void SAnimImg::Advance() {
    if (phase_ == 1 && !inImage_.IsNull()) {
        // With 4 frames, frame_ goes 0, 1, 2, 3; at 3, frame_+1 = 4 ends the in animation.
        if (frame_ + 1 >= inImage_.frames) {
            if (autorun_ == -1) {
                frame_ = inImage_.frames - 1;
                if (hoverCount_ <= 0 && !outImage_.IsNull()) {
                    phase_ = 2;
                    frame_ = 0;
                    frameElapsed_ = 0;
                }
            } else {
                // The autorun countdown resumes from here.
                phase_ = 0;
                autorunActive_ = true;
            }
        } else {
            ++frame_;
        }
    } else if (phase_ == 2 && !outImage_.IsNull()) {
        // At its last frame the out animation returns to phase 0, which paints frame 0 of the in
        // image.
        if (frame_ >= outImage_.frames - 1) phase_ = 0;
        else ++frame_;
    }
    update();
}

QSize SAnimImg::sizeHint() const { return inImage_.IsNull() ? QSize(0, 0) : inImage_.FrameSize(); }

void SAnimImg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const SkinImage* skin = &inImage_;
    int frame = 0;
    if (phase_ == 1) frame = frame_;
    else if (phase_ == 2 && !outImage_.IsNull()) skin = &outImage_, frame = frame_;
    if (skin->IsNull()) return;
    // Clamping keeps the index inside the skin being drawn, for example after SetImages swaps in a
    // skin with fewer frames.
    frame = std::clamp(frame, 0, skin->frames - 1);
    painter.drawPixmap(QRectF(rect()), skin->pixmap, QRectF(skin->FrameSource(frame)));
}

void SAnimImg::enterEvent(QEnterEvent*) {
    ++hoverCount_;
    // The in animation restarts from frame 0, whatever phase was playing.
    phase_ = 1;
    frame_ = 0;
    frameElapsed_ = 0;
    autorunElapsed_ = 0;
    update();
    AnimationTimeline::Instance().Wake();
}

void SAnimImg::leaveEvent(QEvent*) {
    --hoverCount_;
    // Wake is needed because a held last frame may have stopped the timer. After the leave,
    // IsAnimating is true again when an out image exists.
    AnimationTimeline::Instance().Wake();
}

}  // namespace tavelin::app
