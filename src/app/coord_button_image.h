#pragma once
// The keyboard picture: every key is a clickable, checkable rectangle read from a coordinates
// file; the control paints the key colours, the picture and the hover and checked overlays, tracks
// the mouse and tells a listener about clicks. It knows nothing about keyboards.
#include <vector>

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "app/coord_items.h"

namespace tavelin::app {

class UiPackage;

class ICoordButtonClickListener {
public:
    virtual ~ICoordButtonClickListener() = default;
    // phase 0 = left button down, 1 = up; keyFlags = the held mouse buttons (Qt::MouseButtons)
    // or'ed with the keyboard modifiers (Qt::KeyboardModifiers); x and y relative to the control.
    // Non-zero means the listener handled the click and the picture leaves the checked states alone.
    virtual int OnCoordButtonClick(int id, QString name, int phase, unsigned keyFlags, int x, int y) = 0;
};

class CoordButtonImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString bg READ BackgroundName WRITE SetBackgroundName)
    Q_PROPERTY(QString chking READ HoverImageName WRITE SetHoverImageName)
    Q_PROPERTY(QString chked READ CheckedImageName WRITE SetCheckedImageName)
    Q_PROPERTY(QString type READ SelectionModeText WRITE SetSelectionModeText)
    Q_PROPERTY(QString crdxml READ CoordinatesFile WRITE SetCoordinatesFile)
public:
    // `package` (null: the one whose layout is being built, if any) resolves the image names and
    // the coordinates file's name; it must outlive the picture.
    explicit CoordButtonImage(QWidget* parent = nullptr, const UiPackage* package = nullptr);

    void SetClickListener(ICoordButtonClickListener* listener) { listener_ = listener; }
    void SetItemTip(const QString& tip, int id);
    void SetItemChecked(int id, int value);
    void ToggleItem(int id);
    bool GetItem(int id, CoordButtonItem* out = nullptr) const;

    const std::vector<CoordButtonItem>& Items() const { return items_; }
    int SelectionMode() const { return selectionMode_; }

    QString BackgroundName() const { return bgName_; }
    void SetBackgroundName(const QString& name);
    QString HoverImageName() const { return hoverName_; }
    void SetHoverImageName(const QString& name);
    QString CheckedImageName() const { return checkedName_; }
    void SetCheckedImageName(const QString& name);
    QString SelectionModeText() const { return QString::number(selectionMode_); }
    void SetSelectionModeText(const QString& text);
    QString CoordinatesFile() const { return coordinatesFile_; }
    // Resolves the value through the string table and reads the file from the application
    // directory at once; the key list is fixed from then on.
    void SetCoordinatesFile(const QString& value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The picture with its key marks, as the enabled widget shows it.
    void Draw(QPainter& painter) const;
    void Notify(int hit, int phase, QMouseEvent* event);
    QPixmap LoadImage(const QString& name) const;

    QPixmap bgImage_;
    QPixmap hoverImage_;
    QPixmap checkedImage_;
    std::vector<CoordButtonItem> items_;
    const UiPackage* package_;
    int selectionMode_ = 0;
    QString coordinatesFile_;
    ICoordButtonClickListener* listener_ = nullptr;
    QString bgName_, hoverName_, checkedName_;
};

}  // namespace tavelin::app
