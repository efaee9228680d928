#pragma once
// Builds widget trees from the package's Qt Designer layouts. A layout element naming one of the
// program's own controls by its class name (CoordButtonImage, STabPage2, STabCtrl2, SAnimImg,
// SEditEx, SRadioBoxEx, SCheckBoxEx) creates that control, which takes its images and skins from
// the package the loader was given.
#include <QUiLoader>

namespace tavelin::app {

class UiPackage;

class UiLoader : public QUiLoader {
public:
    // `package` (may be null: controls without images) must outlive the widgets made.
    explicit UiLoader(const UiPackage* package = nullptr, QObject* parent = nullptr);
    QWidget* createWidget(const QString& className, QWidget* parent = nullptr, const QString& name = QString()) override;

private:
    const UiPackage* package_;
};

}  // namespace tavelin::app
