/*
 * Collects the save failures reported during one pass of the program and shows them together in
 * one warning box once control returns to the event loop. SaveFailed queues each file once and
 * starts a zero-delay timer for ShowPending. The scheduled_ flag makes sure only one timer waits
 * at a time. ShowPending takes the whole queue and hands Caption and Text to the message boxes.
 * Text turns each store error into a reason through SaveFailureReason before translating it.
 */
#include "app/save_messages.h"

#include <algorithm>

#include <QCoreApplication>
#include <QTimer>

#include "platform/file_replace.h"

namespace tavelin::app {

MessageBoxSaveReporter::MessageBoxSaveReporter(IMessageBoxes& boxes, std::function<QWidget*()> owner, QObject* parent)
    : QObject(parent), boxes_(boxes), owner_(std::move(owner)) {}

void MessageBoxSaveReporter::SaveFailed(const std::filesystem::path& file, const std::string& error) {
    const QString name = QString::fromStdString(PathText(file));
    // One line per file: the same file failing twice in one change is one failure to the user.
    const bool known = std::any_of(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == name; });
    if (!known) pending_.emplace_back(name, error);
    // Failures that come in before the timer fires only join the queue.
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] { ShowPending(); });
}

void MessageBoxSaveReporter::ShowPending() {
    scheduled_ = false;
    if (pending_.empty()) return;
    // The queue is moved out and the flag cleared before Show, so failures reported during Show
    // collect in a fresh queue and get their own box.
    const std::vector<std::pair<QString, std::string>> failures = std::move(pending_);
    pending_.clear();
    boxes_.Show(owner_ ? owner_() : nullptr, Caption(), Text(failures), MessageBoxButtons::Ok);
}

QString MessageBoxSaveReporter::Caption() { return QCoreApplication::translate("", "Settings not saved"); }

QString MessageBoxSaveReporter::Text(const std::vector<std::pair<QString, std::string>>& failures) {
    QStringList lines;
    for (const auto& [file, error] : failures) {
        const std::string reason = SaveFailureReason(error);
        lines << QCoreApplication::translate("", "%1 could not be saved: %2.")
                     .arg(file, QCoreApplication::translate("", reason.c_str()));
    }
    lines << QString() << QCoreApplication::translate(
                              "", "The change is in effect until the program ends, but it is not stored. Check that "
                                  "the settings folder can be written (free space, permissions), then make the change again.");
    return lines.join('\n');
}

}  // namespace tavelin::app
