#include "app/window_chrome.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace tavelin::app {
namespace {

class TitleBarDrag : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            auto* widget = static_cast<QWidget*>(watched);
            if (QWindow* handle = widget->window()->windowHandle()) return handle->startSystemMove();
        }
        return false;
    }
};

}  // namespace

void MakeFramelessWindow(QWidget* window) {
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    auto* drag = new TitleBarDrag(window);
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->property("role").toString() == QLatin1String("titlebar")) child->installEventFilter(drag);
}

}  // namespace tavelin::app
