#pragma once
// One timer shared by every animated control: it ticks every 10 ms, and only while at least one
// registered control has something left to animate, so an idle window costs no wake-ups.
#include <vector>

#include <QObject>
#include <QTimer>

namespace tavelin::app {

class IAnimationFrameHandler {
public:
    virtual ~IAnimationFrameHandler() = default;
    // One tick of the timeline.
    virtual void OnNextFrame() = 0;
    // Whether further ticks would change anything.
    virtual bool IsAnimating() const = 0;
};

class AnimationTimeline : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMilliseconds = 10;

    static AnimationTimeline& Instance();

    void Register(IAnimationFrameHandler* handler);
    void Unregister(IAnimationFrameHandler* handler);
    // A registered handler has started animating: start ticking if the timer is idle.
    void Wake();
    bool IsRunning() const { return timer_.isActive(); }
    // One tick: every animating handler gets a frame; the timer stops once none animates.
    void Tick();

private:
    AnimationTimeline();
    bool AnyAnimating() const;

    QTimer timer_;
    std::vector<IAnimationFrameHandler*> handlers_;
};

}  // namespace tavelin::app
