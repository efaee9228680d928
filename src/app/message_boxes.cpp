/*
 * Builds the program's message boxes on QMessageBox, with the theme's window role, the interface's
 * own button texts and Cancel as the escape button, and supplies the one standard IMessageBoxes
 * that shows them modally and turns the result into OK or Cancel.
 */
#include "app/message_boxes.h"

#include <QAbstractButton>
#include <QCoreApplication>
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
        // With OK as the only button, every way of closing counts as OK, so the result is not
        // looked at.
        if (buttons == MessageBoxButtons::Ok) return MessageBoxAnswer::Ok;
        // exec returns the standard button pressed; Escape or closing the box yields Cancel, since
        // Cancel is the escape button.
        return result == QMessageBox::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::Cancel;
    }
    void ShowInformation(QWidget* owner, const QString& caption, const QString& text) override {
        MakeMessageBox(owner, caption, text, MessageBoxButtons::Ok, MessageBoxIcon::Information)->exec();
    }
    MessageBoxAnswer Ask(QWidget* owner, const QString& caption, const QString& text) override {
        const std::unique_ptr<QMessageBox> box =
            MakeMessageBox(owner, caption, text, MessageBoxButtons::OkCancel, MessageBoxIcon::Question);
        return box->exec() == QMessageBox::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::Cancel;
    }
};

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& caption, const QString& text,
                                            MessageBoxButtons buttons, MessageBoxIcon icon) {
    // Any icon other than Information or Question is shown as a warning.
    const QMessageBox::Icon shown = icon == MessageBoxIcon::Information ? QMessageBox::Information
                                    : icon == MessageBoxIcon::Question  ? QMessageBox::Question
                                                                        : QMessageBox::Warning;
    auto box = std::make_unique<QMessageBox>(shown, caption, text, QMessageBox::Ok, owner);
    // Drawn like the program's windows (the theme styles dialogs by this role).
    box->setProperty("role", QStringLiteral("window"));
    if (buttons == MessageBoxButtons::OkCancel) {
        box->addButton(QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
    }
    box->setDefaultButton(QMessageBox::Ok);
    // The buttons speak the interface's language: the toolkit's own translations are not used.
    box->button(QMessageBox::Ok)->setText(QCoreApplication::translate("", "OK"));
    // The Cancel button exists only on OkCancel boxes, hence the null check.
    if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) cancel->setText(QCoreApplication::translate("", "Cancel"));
    return box;
}

IMessageBoxes& StandardMessageBoxes() {
    // One instance, built on the first call and kept for the rest of the program.
    static QtMessageBoxes standard;
    return standard;
}

}  // namespace tavelin::app
