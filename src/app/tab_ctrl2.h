#pragma once
// A tab control whose tab icons play an "in" animation while the mouse is over a tab and an "out"
// animation after it leaves, with an optional skin behind the tab headers. Only STabPage2 children
// become its pages.
#include <QTabWidget>

#include "app/animation_timeline.h"
#include "app/ui_package.h"

namespace tavelin::app {

class STabPage2 : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString ani_in READ InSkinName WRITE SetInSkinName)
    Q_PROPERTY(QString ani_out READ OutSkinName WRITE SetOutSkinName)
    Q_PROPERTY(int iconIndex READ IconIndex WRITE SetIconIndex)
public:
    // `package` (null: the one whose layout is being built, if any) resolves the skin names;
    // it must outlive the page.
    explicit STabPage2(QWidget* parent = nullptr, const UiPackage* package = nullptr);

    QString InSkinName() const { return inName_; }
    void SetInSkinName(const QString& name);
    QString OutSkinName() const { return outName_; }
    void SetOutSkinName(const QString& name);
    int IconIndex() const { return iconIndex_; }
    void SetIconIndex(int index) { iconIndex_ = index; }
    void SetSkins(const SkinImage& in, const SkinImage& out) { inSkin_ = in, outSkin_ = out; }

    int Phase() const { return phase_; }
    int Frame() const { return frame_; }

private:
    friend class STabCtrl2;
    const UiPackage* package_;
    SkinImage inSkin_, outSkin_;
    QString inName_, outName_;
    int iconIndex_ = -1;
    int phase_ = 0;
    int frame_ = 0;
    int countdown_ = 0;
};

class STabCtrl2 : public QTabWidget, public IAnimationFrameHandler {
    Q_OBJECT
    Q_PROPERTY(QString tabHeadBgSkin READ HeadBgSkinName WRITE SetHeadBgSkinName)
    Q_PROPERTY(QString iconSkin READ IconSkinName WRITE SetIconSkinName)
public:
    static constexpr int kEventTabItemHover = 11002;
    static constexpr int kEventTabItemLeave = 11003;
    static constexpr int kFrameInterval = 50;

    // `package` (null: the one whose layout is being built, if any) resolves the skin names;
    // it must outlive the control.
    explicit STabCtrl2(QWidget* parent = nullptr, const UiPackage* package = nullptr);
    ~STabCtrl2() override;

    QString HeadBgSkinName() const { return headBgName_; }
    void SetHeadBgSkinName(const QString& name);
    QString IconSkinName() const { return iconSkinName_; }
    void SetIconSkinName(const QString& name);

    STabPage2* Page(int index) const;
    void OnNextFrame() override;
    bool IsAnimating() const override;

signals:
    // "on_tab_item_hover" / "on_tab_item_leave", with the tab index.
    void tabItemHover(int index);
    void tabItemLeave(int index);

protected:
    void tabInserted(int index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTabHover(int index);
    void OnTabLeave(int index);
    bool Holding(const STabPage2& page) const;
    void RefreshIcon(int index);

    const UiPackage* package_;
    SkinImage headBgSkin_;
    SkinImage iconSkin_;
    QString headBgName_, iconSkinName_;
    int hoveredTab_ = -1;
};

}  // namespace tavelin::app
