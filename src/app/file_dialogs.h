#pragma once
// The program's file choices go through one small interface, handed to each window that asks, so
// that tests can answer them instead of a user. The standard one shows Qt's file dialog.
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

// The standard file dialogs: Qt's, answered by the user.
IFileDialogs& StandardFileDialogs();

}  // namespace tavelin::app
