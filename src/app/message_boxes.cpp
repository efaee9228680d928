#include "app/message_boxes.h"

#include <QMessageBox>

namespace tavelin::app {
namespace {

class QtMessageBoxes final : public IMessageBoxes {
public:
    MessageBoxAnswer Show(QWidget* owner, const QString& caption, const QString& text,
                          MessageBoxButtons buttons) override {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
        if (buttons == MessageBoxButtons::OkCancel) {
            box.addButton(QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
        }
        box.setDefaultButton(QMessageBox::Ok);
        const int result = box.exec();
        if (buttons == MessageBoxButtons::Ok) return MessageBoxAnswer::Ok;
        return result == QMessageBox::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::Cancel;
    }
};

IMessageBoxes* g_installed = nullptr;

}  // namespace

IMessageBoxes& MessageBoxes() {
    static QtMessageBoxes standard;
    return g_installed ? *g_installed : standard;
}

void SetMessageBoxes(IMessageBoxes* boxes) { g_installed = boxes; }

}  // namespace tavelin::app
