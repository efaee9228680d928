#pragma once
// Helpers shared by the GUI tests.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tavelin::test {

inline bool WriteTextFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace tavelin::test
