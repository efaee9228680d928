#include "app/message_boxes.h"

#include <QMessageBox>

#include <memory>

namespace tavelin::app {
namespace {

class QtMessageBoxes final : public IMessageBoxes {
public:
    MessageBoxAnswer Show(QWidget* owner, const QString& caption, const QString& text,
                          MessageBoxButtons buttons) override {
        const std::unique_ptr<QMessageBox> box = MakeMessageBox(owner, caption, text, buttons);
        const int result = box->exec();
        if (buttons == MessageBoxButtons::Ok) return MessageBoxAnswer::Ok;
        return result == QMessageBox::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::Cancel;
    }
};

IMessageBoxes* g_installed = nullptr;

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& caption, const QString& text,
                                            MessageBoxButtons buttons) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    // Drawn like the program's windows (the theme styles dialogs by this role).
    box->setProperty("role", QStringLiteral("window"));
    if (buttons == MessageBoxButtons::OkCancel) {
        box->addButton(QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
    }
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

IMessageBoxes& MessageBoxes() {
    static QtMessageBoxes standard;
    return g_installed ? *g_installed : standard;
}

void SetMessageBoxes(IMessageBoxes* boxes) { g_installed = boxes; }

}  // namespace tavelin::app
