#include "app/file_dialogs.h"

#include <QFileDialog>

namespace tavelin::app {
namespace {

class QtFileDialogs final : public IFileDialogs {
public:
    QString ChooseFileToOpen(QWidget* owner, const QString& caption, const QString& filter) override {
        return QFileDialog::getOpenFileName(owner, caption, QString(), filter);
    }
    QString ChooseFileToSave(QWidget* owner, const QString& caption, const QString& suggested,
                             const QString& filter) override {
        // The dialog asks before an existing file is replaced.
        return QFileDialog::getSaveFileName(owner, caption, suggested, filter);
    }
};

}  // namespace

IFileDialogs& StandardFileDialogs() {
    static QtFileDialogs standard;
    return standard;
}

}  // namespace tavelin::app
