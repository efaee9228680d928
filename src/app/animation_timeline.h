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

    // The one timeline of the user-interface thread. It stays process-wide: the animated controls
    // are made by the layouts' generated code, which hands a control nothing but its parent, and
    // it holds no setting and nothing the program saves, only which controls animate now.
    static AnimationTimeline& Instance();

    void Register(IAnimationFrameHandler* handler);
    void Unregister(IAnimationFrameHandler* handler);
    // A registered handler has started animating: start ticking if the timer is idle.
    void Wake();
    // Whether the timeline ticks: some registered handler is animating.
    bool IsRunning() const { return running_; }
    // One tick: every animating handler gets a frame; the timeline stops once none animates.
    void Tick();
    // Tests drive the ticks themselves: the timeline still starts and stops, but no timer fires.
    void SetManualTicks(bool manual);

private:
    AnimationTimeline();
    bool AnyAnimating() const;
    void Stop();

    QTimer timer_;
    bool running_ = false;
    bool manual_ = false;
    std::vector<IAnimationFrameHandler*> handlers_;
};

}  // namespace tavelin::app
