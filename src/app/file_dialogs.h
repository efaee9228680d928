#pragma once
// The program's file choices go through one small interface, handed to each window that asks, so
// that tests can answer them instead of a user. The standard one shows Qt's file dialog.
#include <memory>

#include <QString>

class QFileDialog;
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

// The dialog the standard ones show, not yet shown: to open an existing file, or to save one
// (`suggested` is the name offered; an existing file is replaced only when the user agrees).
// Where the desktop offers no dialog of its own, Qt's is wide enough for its places and every
// column of its file list.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, const QString& caption, const QString& filter, bool save,
                                            const QString& suggested = {});

}  // namespace tavelin::app
