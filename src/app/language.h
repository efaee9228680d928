#pragma once
// The interface language: the translator manager that keeps the installed translations by name,
// and the switch between the package's "lang_cn" and "lang_en" while the program runs. Widgets
// built from the package's layouts take their texts again on the toolkit's language-change event,
// so a switch retranslates every open window. The language is never written anywhere: each start
// takes it from "config.xml".
#include <map>
#include <memory>

#include <QString>
#include <QTranslator>

namespace tavelin::app {

class UiPackage;

// The name under which the interface translation is kept, so that installing one replaces the
// other.
inline constexpr const char* kInterfaceTranslation = "interface";

class TranslatorManager {
public:
    TranslatorManager() = default;
    ~TranslatorManager();  // removes what it installed
    TranslatorManager(const TranslatorManager&) = delete;
    TranslatorManager& operator=(const TranslatorManager&) = delete;

    // Removes the translation installed under `name`, if any, then installs `translator`.
    void Install(const QString& name, std::unique_ptr<QTranslator> translator);
    // False when nothing was installed under `name`.
    bool Remove(const QString& name);
    const QTranslator* Installed(const QString& name) const;
    // Whether the interface translation installed last is the Chinese one.
    bool Chinese() const { return chinese_; }
    void SetChinese(bool chinese) { chinese_ = chinese; }

private:
    std::map<QString, std::unique_ptr<QTranslator>> installed_;
    bool chinese_ = false;
};

// The translation resource of a language: "translator:lang_cn" or "translator:lang_en".
QString LanguageResource(bool chinese);

// Loads the language's translation from the package and installs it in place of the one in use.
// False, changing nothing, when it does not load.
bool InstallLanguage(TranslatorManager& manager, const UiPackage& package, bool chinese);

// Switches the interface language (1 Chinese, 0 English) and has every open window take its
// texts again before returning. False, changing nothing, when the translation does not load.
bool SwitchLanguage(TranslatorManager& manager, const UiPackage& package, int chinese);

}  // namespace tavelin::app
