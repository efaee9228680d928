#include "app/window_chrome.h"

#include <algorithm>

#include <QBoxLayout>
#include <QFrame>
#include <QMouseEvent>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>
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

void MakeContentScrollable(QWidget* window) {
    auto* layout = qobject_cast<QBoxLayout*>(window->layout());
    if (!layout) return;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* content = layout->itemAt(i)->widget();
        if (!content || content->property("role").toString() != QLatin1String("content")) continue;
        auto* scroll = new QScrollArea(window);
        scroll->setObjectName(QStringLiteral("content_scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Not a stop of its own for Tab, where it would show no focus: it scrolls to whichever
        // control inside takes the focus.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget[role=\"content\"] { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        const int stretch = layout->stretch(i);
        layout->removeWidget(content);
        scroll->setWidget(content);
        layout->insertWidget(i, scroll, stretch);
        return;
    }
}

namespace {

void FitInsideArea(QWidget* window, const QRect& area) {
    window->ensurePolished();
    // Changes made while the window was being set up (texts, minimum widths) are taken in before
    // the hints below are read.
    for (QLayout* layout : window->findChildren<QLayout*>()) layout->invalidate();
    if (QLayout* layout = window->layout()) layout->activate();
    // A scroll area asks for less than its content needs; the window's natural size is the one
    // that shows the whole content without scrolling.
    QSize natural = window->sizeHint();
    if (auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("content_scroll"))) {
        if (QWidget* content = scroll->widget()) {
            const QSize hint = content->sizeHint();
            const QSize shown = scroll->sizeHint();
            natural.rwidth() += std::max(0, hint.width() - shown.width());
            natural.rheight() += std::max(0, hint.height() - shown.height());
            natural.rwidth() = std::max(natural.width(), hint.width());
        }
    }
    const QSize size = area.isValid() ? natural.boundedTo(area.size()) : natural;
    window->setFixedSize(size);
    if (!area.isValid()) return;
    const int x = area.left() + std::max(0, (area.width() - size.width()) / 2);
    const int y = area.top() + std::max(0, (area.height() - size.height()) / 2);
    window->move(x, y);
}

// Some sizes settle only once the window is shown (the style sheet's last polish): the window is
// measured once more then, before the user works with it, so that a content a pixel wider than
// measured does not bring up scroll bars on a screen with room to spare.
class FitOnFirstShow : public QObject {
public:
    FitOnFirstShow(QWidget* window, const QRect& area) : QObject(window), window_(window), area_(area) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            window_->removeEventFilter(this);
            QTimer::singleShot(0, window_, [window = window_, area = area_] { FitInsideArea(window, area); });
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    QRect area_;
};

}  // namespace

void PlaceInsideArea(QWidget* window, const QRect& area) {
    FitInsideArea(window, area);
    if (window->isVisible())
        QTimer::singleShot(0, window, [window, area] { FitInsideArea(window, area); });
    else
        new FitOnFirstShow(window, area);
}

}  // namespace tavelin::app
