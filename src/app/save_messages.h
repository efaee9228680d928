#pragma once
// The window's way of telling the user that a settings file could not be written: every failed
// save of the program reaches one reporter, which names the file and the reason in a warning box,
// in the interface's language. Failures that come in while the program is busy with one change
// (a choice that saves two files, a slider that saves twice) are told together, in one box, each
// file once, as soon as control returns to the event loop.
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/message_boxes.h"
#include "settings/save_reporter.h"

class QWidget;

namespace tavelin::app {

class MessageBoxSaveReporter final : public QObject, public ISaveReporter {
    Q_OBJECT
public:
    // `owner` gives the window the box belongs to when it is shown (may give null).
    MessageBoxSaveReporter(IMessageBoxes& boxes, std::function<QWidget*()> owner, QObject* parent = nullptr);

    void SaveFailed(const std::filesystem::path& file, const std::string& error) override;
    // Shows what is waiting now instead of when control returns to the event loop.
    void ShowPending();
    bool HasPending() const { return !pending_.empty(); }

    // The box's caption and text for these files (file, store error), in the interface's language.
    static QString Caption();
    static QString Text(const std::vector<std::pair<QString, std::string>>& failures);

private:
    IMessageBoxes& boxes_;
    std::function<QWidget*()> owner_;
    std::vector<std::pair<QString, std::string>> pending_;
    bool scheduled_ = false;
};

}  // namespace tavelin::app
