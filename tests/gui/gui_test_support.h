#pragma once
// Helpers shared by the GUI tests.
#include <memory>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "app/startup.h"

namespace tavelin::test {

// Start-up's steps as the program runs them, up to the created main window; null when another
// instance runs, or, with a warning saying why, when a step fails.
inline std::unique_ptr<app::Startup> StartProgram(app::StartupOptions options) {
    auto startup = std::make_unique<app::Startup>(std::move(options));
    QString error;
    if (!startup->Prepare(&error)) {
        qWarning("start-up failed: %s", qPrintable(error));
        return nullptr;
    }
    if (!startup->AcquireInstance()) return nullptr;  // another instance runs
    startup->Load();
    if (!startup->CreateMainWindow(&error)) {
        qWarning("start-up failed: %s", qPrintable(error));
        return nullptr;
    }
    return startup;
}

inline bool WriteTextFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace tavelin::test
