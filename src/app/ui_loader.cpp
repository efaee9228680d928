#include "app/ui_loader.h"

#include <vector>

#include "app/anim_img.h"
#include "app/check_box_ex.h"
#include "app/coord_button_image.h"
#include "app/edit_ex.h"
#include "app/tab_ctrl2.h"

namespace tavelin::app {
namespace {

struct Registration {
    QString className;
    ControlFactory factory;
};

std::vector<Registration>& Registry() {
    static std::vector<Registration> registry;
    return registry;
}

Registration* Find(const QString& className) {
    for (Registration& r : Registry())
        if (r.className == className) return &r;
    return nullptr;
}

template <typename T>
void Register(const QString& className, const QString& layoutName) {
    const ControlFactory factory = [](QWidget* parent) -> QWidget* { return new T(parent); };
    RegisterControlClass(className, factory);
    RegisterControlClass(layoutName, factory);
}

}  // namespace

bool RegisterControlClass(const QString& className, const ControlFactory& factory, bool replace) {
    if (Registration* existing = Find(className)) {
        if (!replace) return false;
        existing->factory = factory;
        return true;
    }
    Registry().push_back({className, factory});
    return true;
}

bool IsControlClassRegistered(const QString& className) { return Find(className) != nullptr; }

QStringList RegisteredControlClasses() {
    QStringList names;
    for (const Registration& r : Registry()) names << r.className;
    return names;
}

void RegisterProgramControls() {
    Register<CoordButtonImage>(QStringLiteral("CoordButtonImage"), QStringLiteral("cbimg"));
    Register<STabPage2>(QStringLiteral("STabPage2"), QStringLiteral("page2"));
    Register<STabCtrl2>(QStringLiteral("STabCtrl2"), QStringLiteral("tabctrl2"));
    Register<SAnimImg>(QStringLiteral("SAnimImg"), QStringLiteral("anmimg"));
    Register<SEditEx>(QStringLiteral("SEditEx"), QStringLiteral("editex"));
    Register<SRadioBoxEx>(QStringLiteral("SRadioBoxEx"), QStringLiteral("radioex"));
    Register<SCheckBoxEx>(QStringLiteral("SCheckBoxEx"), QStringLiteral("checkex"));
}

UiLoader::UiLoader(QObject* parent) : QUiLoader(parent) {}

QWidget* UiLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    if (const Registration* r = Find(className)) {
        QWidget* widget = r->factory(parent);
        widget->setObjectName(name);
        return widget;
    }
    return QUiLoader::createWidget(className, parent, name);
}

}  // namespace tavelin::app
