/*
 * Lets QUiLoader make the program's own controls: createWidget looks the class name up in a fixed
 * table and builds a match with the loader's package, and passes any other class to QUiLoader.
 */
#include "app/ui_loader.h"

#include <type_traits>

#include "app/anim_img.h"
#include "app/check_box_ex.h"
#include "app/coord_button_image.h"
#include "app/edit_ex.h"
#include "app/tab_ctrl2.h"

namespace tavelin::app {
namespace {

using MakeControl = QWidget* (*)(QWidget* parent, const UiPackage* package);

// Chosen at compile time: controls constructible from a parent and a package get the loader's
// package, and the others get only their parent.
template <typename T>
QWidget* Make(QWidget* parent, const UiPackage* package) {
    if constexpr (std::is_constructible_v<T, QWidget*, const UiPackage*>)
        return new T(parent, package);
    else
        return new T(parent);
}

struct ProgramControl {
    const char* className;
    MakeControl make;
};

constexpr ProgramControl kProgramControls[] = {
    {"CoordButtonImage", &Make<CoordButtonImage>}, {"STabPage2", &Make<STabPage2>},
    {"STabCtrl2", &Make<STabCtrl2>},               {"SAnimImg", &Make<SAnimImg>},
    {"SEditEx", &Make<SEditEx>},                   {"SRadioBoxEx", &Make<SRadioBoxEx>},
    {"SCheckBoxEx", &Make<SCheckBoxEx>},
};

}  // namespace

UiLoader::UiLoader(const UiPackage* package, QObject* parent) : QUiLoader(parent), package_(package) {}

QWidget* UiLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    // The match is exact and case-sensitive.
    for (const ProgramControl& control : kProgramControls) {
        if (className != QLatin1String(control.className)) continue;
        QWidget* widget = control.make(parent, package_);
        // The table's constructors take no name, so the layout's object name is set here.
        widget->setObjectName(name);
        return widget;
    }
    return QUiLoader::createWidget(className, parent, name);
}

}  // namespace tavelin::app
