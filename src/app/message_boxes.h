#pragma once
// The program's message boxes go through one small interface, handed to each window that asks, so
// that tests can answer them instead of a user. The standard one shows a QMessageBox.
#include <memory>

#include <QString>

class QMessageBox;
class QWidget;

namespace tavelin::app {

enum class MessageBoxButtons { Ok, OkCancel };
// The answers, numbered as the dialog results elsewhere in the program (1 OK, 2 Cancel).
enum class MessageBoxAnswer { Ok = 1, Cancel = 2 };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // A modal box; `owner` null: no owner window. Closing the box any other way counts as Cancel
    // (as OK when OK is its only button).
    virtual MessageBoxAnswer Show(QWidget* owner, const QString& caption, const QString& text,
                                  MessageBoxButtons buttons) = 0;
    // A modal box with OK that reports a success rather than warning of something; by default
    // shown as Show would.
    virtual void ShowInformation(QWidget* owner, const QString& caption, const QString& text) {
        Show(owner, caption, text, MessageBoxButtons::Ok);
    }
    // A modal question with OK and Cancel; by default asked as Show would.
    virtual MessageBoxAnswer Ask(QWidget* owner, const QString& caption, const QString& text) {
        return Show(owner, caption, text, MessageBoxButtons::OkCancel);
    }
};

enum class MessageBoxIcon { Warning, Information, Question };

// The box the default shows, not yet shown: a warning, a report of a success or a question.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& caption, const QString& text,
                                            MessageBoxButtons buttons, MessageBoxIcon icon = MessageBoxIcon::Warning);

// The standard boxes: a QMessageBox, answered by the user.
IMessageBoxes& StandardMessageBoxes();

}  // namespace tavelin::app
