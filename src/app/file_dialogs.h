#pragma once
// The program's file choices go through one small interface, so that tests can answer them
// instead of a user. The default shows Qt's file dialog.
#include <QString>

class QWidget;

namespace tavelin::app {

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // The existing file the user chose to read; empty when the choice was cancelled.
    virtual QString ChooseFileToOpen(QWidget* owner, const QString& caption, const QString& filter) = 0;
    // The file the user chose to write (`suggested` is the name offered); empty when cancelled.
    virtual QString ChooseFileToSave(QWidget* owner, const QString& caption, const QString& suggested,
                                     const QString& filter) = 0;
};

// The file dialogs every window of the program uses; Qt's unless a test installed its own.
IFileDialogs& FileDialogs();
// Installs `dialogs` (not owned) for the whole program; null restores the default.
void SetFileDialogs(IFileDialogs* dialogs);

}  // namespace tavelin::app
