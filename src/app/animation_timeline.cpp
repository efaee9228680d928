/*
 * Keeps a list of registered handlers and one QTimer. Wake starts ticking when a handler animates,
 * and each Tick or Unregister stops it once none does. In manual mode running_ still follows this
 * rule, but the timer is never started, so tests call Tick themselves.
 */
#include "app/animation_timeline.h"

#include <algorithm>

namespace tavelin::app {

AnimationTimeline& AnimationTimeline::Instance() {
    // The timeline is never destroyed, so an Unregister from a widget destroyed late still finds
    // it.
    static AnimationTimeline* timeline = new AnimationTimeline();  // lives as long as the process
    return *timeline;
}

AnimationTimeline::AnimationTimeline() {
    timer_.setInterval(kTickMilliseconds);
    // PreciseTimer keeps the ticks close to 10 ms apart.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &AnimationTimeline::Tick);
}

void AnimationTimeline::Register(IAnimationFrameHandler* handler) {
    // Registering twice keeps one entry.
    if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) handlers_.push_back(handler);
}

void AnimationTimeline::Unregister(IAnimationFrameHandler* handler) {
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
    if (!AnyAnimating()) Stop();
}

void AnimationTimeline::Wake() {
    if (running_ || !AnyAnimating()) return;
    running_ = true;
    // In manual mode the timeline is marked running without starting the timer.
    if (!manual_) timer_.start();
}

void AnimationTimeline::Stop() {
    running_ = false;
    timer_.stop();
}

void AnimationTimeline::SetManualTicks(bool manual) {
    manual_ = manual;
    if (manual) timer_.stop();
    else if (running_) timer_.start();
}

void AnimationTimeline::Tick() {
    // A handler may unregister itself or another during its frame.
    const std::vector<IAnimationFrameHandler*> snapshot = handlers_;
    for (IAnimationFrameHandler* handler : snapshot) {
        // Skips handlers removed earlier in this tick.
        if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) continue;
        if (handler->IsAnimating()) handler->OnNextFrame();
    }
    if (!AnyAnimating()) Stop();
}

bool AnimationTimeline::AnyAnimating() const {
    return std::any_of(handlers_.begin(), handlers_.end(), [](const IAnimationFrameHandler* h) { return h->IsAnimating(); });
}

}  // namespace tavelin::app
