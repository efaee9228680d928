#pragma once
// One running program per user and instance name. The first start holds a lock file and listens
// on a local socket, both named after the instance name, in the user's private runtime directory;
// a later start finds the lock taken, asks the first over the socket to bring its window to the
// front, and gives up.
#include <memory>

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

namespace tavelin::app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `directory` empty: the user's runtime directory (XDG_RUNTIME_DIR).
    explicit SingleInstance(const QString& instanceName, const QString& directory = {});
    ~SingleInstance() override;

    // True when this process is the only instance (it now holds the lock and listens). False
    // when another instance holds it; that one has then been asked to restore its window (the
    // request is given up after a few seconds when it does not answer).
    bool Acquire();
    bool IsHeld() const { return held_; }

    // The file names used for `instanceName`: characters other than letters, digits, '.', '-'
    // and '_' become '_'.
    static QString FileStem(const QString& instanceName);

signals:
    // Another start asked this instance to bring its main window to the front.
    void RestoreRequested();

private:
    void AskRunningInstance();
    void OnConnection();

    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    bool held_ = false;
};

}  // namespace tavelin::app
