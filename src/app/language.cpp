#include "app/language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>

#include "app/ui_package.h"

namespace tavelin::app {

TranslatorManager::~TranslatorManager() {
    for (auto& [name, translator] : installed_) QCoreApplication::removeTranslator(translator.get());
}

void TranslatorManager::Install(const QString& name, std::unique_ptr<QTranslator> translator) {
    Remove(name);
    if (!translator) return;
    QCoreApplication::installTranslator(translator.get());
    installed_[name] = std::move(translator);
}

bool TranslatorManager::Remove(const QString& name) {
    auto it = installed_.find(name);
    if (it == installed_.end()) return false;
    QCoreApplication::removeTranslator(it->second.get());
    installed_.erase(it);
    return true;
}

const QTranslator* TranslatorManager::Installed(const QString& name) const {
    auto it = installed_.find(name);
    return it == installed_.end() ? nullptr : it->second.get();
}

QString LanguageResource(bool chinese) {
    return chinese ? QStringLiteral("translator:lang_cn") : QStringLiteral("translator:lang_en");
}

bool InstallLanguage(TranslatorManager& manager, const UiPackage& package, bool chinese) {
    const QString file = package.FilePath(LanguageResource(chinese));
    if (file.isEmpty()) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file)) return false;
    manager.Install(QString::fromLatin1(kInterfaceTranslation), std::move(translator));
    // Qt's own dialogs (the file dialog of import and export) speak the same language, from Qt's
    // translations where the system has them; without them they stay in English.
    const QString qtName = QStringLiteral("qtbase");
    auto qt = std::make_unique<QTranslator>();
    if (chinese && qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        manager.Install(qtName, std::move(qt));
    else
        manager.Remove(qtName);
    manager.SetChinese(chinese);
    return true;
}

bool SwitchLanguage(TranslatorManager& manager, const UiPackage& package, int chinese) {
    if (!InstallLanguage(manager, package, chinese != 0)) return false;
    // The application hands the language change to every window as a posted event; deliver them
    // now so the whole interface reads in the new language when the switch returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    return true;
}

}  // namespace tavelin::app
