/*
 * Puts Qt's QFileDialog behind IFileDialogs. Both choices build a dialog with MakeFileDialog and
 * run it modally through Choose. StandardFileDialogs hands out a single instance that holds no
 * state.
 */
#include "app/file_dialogs.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>

namespace tavelin::app {
namespace {

class QtFileDialogs final : public IFileDialogs {
public:
    QString ChooseFileToOpen(QWidget* owner, const QString& caption, const QString& filter) override {
        return Choose(MakeFileDialog(owner, caption, filter, false));
    }
    QString ChooseFileToSave(QWidget* owner, const QString& caption, const QString& suggested,
                             const QString& filter) override {
        return Choose(MakeFileDialog(owner, caption, filter, true, suggested));
    }

private:
    // exec() blocks until the dialog closes. The result is the first selected file, or empty on
    // cancel or when nothing was selected. The dialog is destroyed when the temporary unique_ptr
    // goes away after the call.
    static QString Choose(const std::unique_ptr<QFileDialog>& dialog) {
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
        return dialog->selectedFiles().first();
    }
};

}  // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, const QString& caption, const QString& filter, bool save,
                                            const QString& suggested) {
    auto dialog = std::make_unique<QFileDialog>(owner, caption, QString(), filter);
    if (save) {
        // The dialog asks before an existing file is replaced.
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!suggested.isEmpty()) dialog->selectFile(suggested);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    // Qt's own dialog (the desktop's has its own size): its places and its file list's size, type
    // and date columns whole, the names taking what is left.
    dialog->resize(dialog->sizeHint().expandedTo(QSize(860, 520)));
    // Both lookups go by the object names of the widget-based dialog's children. When a child is
    // not found, that part of the layout is left alone.
    if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // 180 plus 680 equals the 860 minimum width set above.
    if (auto* places = dialog->findChild<QSplitter*>(QStringLiteral("splitter"))) places->setSizes({180, 680});
    return dialog;
}

IFileDialogs& StandardFileDialogs() {
    // The static is created on the first call and shared by every caller.
    static QtFileDialogs standard;
    return standard;
}

}  // namespace tavelin::app
