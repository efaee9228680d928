// The TavelinTools program. For now it opens the UI package beside the executable, installs the
// theme and the interface language, and shows the main window layout with the program's controls.
#include <cstdio>

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>
#include <QWidget>

#include "app/ui_loader.h"
#include "app/ui_package.h"
#include "app/window_chrome.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    using namespace tavelin::app;

    UiPackage package;
    QString error;
    if (!package.Open(ApplicationDirectory() + QStringLiteral("/uires"), &error))
        std::fprintf(stderr, "TavelinTools: UI package: %s\n", qPrintable(error));
    UiPackage::SetActive(&package);

    // The language comes from the system locale until the settings file decides it.
    QTranslator translator;
    const bool chinese = QLocale().language() == QLocale::Chinese;
    if (translator.load(package.FilePath(chinese ? QStringLiteral("translator:lang_cn") : QStringLiteral("translator:lang_en"))))
        QApplication::installTranslator(&translator);

    RegisterProgramControls();
    app.setStyleSheet(package.StyleSheet());
    app.setWindowIcon(QIcon(package.FilePath(QStringLiteral("ICON:ICON_LOGO"))));

    QWidget* window = package.LoadLayout(QStringLiteral("LAYOUT:XML_MAINWND"), nullptr, &error);
    if (!window) {
        std::fprintf(stderr, "TavelinTools: %s\n", qPrintable(error));
        return 1;
    }
    MakeFramelessWindow(window);
    if (auto* close = window->findChild<QPushButton*>(QStringLiteral("btn_close")))
        QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    window->show();
    const int result = app.exec();
    delete window;
    return result;
}
