#include "app/edit_ex.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tavelin::app {

SEditEx::SEditEx(QWidget* parent) : QLineEdit(parent) {}

bool SEditEx::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return) {
            if (event->type() == QEvent::KeyPress) emit keyEnter(this);
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Disabled widgets still receive the press here (before QWidget drops it), so a click can
        // bring the edit back. The click itself is not passed on; it only gives the edit focus.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (event->type() == QEvent::MouseButtonPress) {
                if (!isEnabled()) setEnabled(true);
                setFocus(Qt::MouseFocusReason);
            }
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QLineEdit::event(event);
}

}  // namespace tavelin::app
