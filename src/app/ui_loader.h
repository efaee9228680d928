#pragma once
// Builds widget trees from the package's Qt Designer layouts. The program's own control classes
// are registered here by class name, so that a layout element of that class creates them.
#include <functional>

#include <QStringList>
#include <QUiLoader>

namespace tavelin::app {

using ControlFactory = std::function<QWidget*(QWidget* parent)>;

// Adds a class to the registry; an already registered name is kept unless `replace` is set.
// Returns whether the factory was installed.
bool RegisterControlClass(const QString& className, const ControlFactory& factory, bool replace = false);
bool IsControlClassRegistered(const QString& className);
QStringList RegisteredControlClasses();  // in registration order

// Registers CoordButtonImage, STabPage2, STabCtrl2, SAnimImg, SEditEx, SRadioBoxEx and SCheckBoxEx,
// each under its class name and its short layout name ("cbimg", "page2", ...), keeping existing ones.
void RegisterProgramControls();

class UiLoader : public QUiLoader {
public:
    explicit UiLoader(QObject* parent = nullptr);
    QWidget* createWidget(const QString& className, QWidget* parent = nullptr, const QString& name = QString()) override;
};

}  // namespace tavelin::app
