#pragma once
// The UI resource package: a folder ("uires" beside the program) with an index "uires.idx" that
// names every resource as TYPE:name (layouts, string/colour/skin tables, icon, translations,
// menus, images). Types and names are matched without regard to case.
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QWidget;

namespace tavelin::app {

// A multi-frame image laid out as equal frames side by side.
struct SkinImage {
    QPixmap pixmap;
    int frames = 0;

    bool IsNull() const { return frames <= 0 || pixmap.isNull(); }
    QSize FrameSize() const;  // logical pixels
    QRect FrameSource(int frame) const;  // device pixels within `pixmap`
};

class UiPackage {
public:
    // Reads "<directory>/uires.idx" and the tables it names; false with a reason when the index is
    // missing or malformed.
    bool Open(const QString& directory, QString* error = nullptr);
    bool IsOpen() const { return !directory_.isEmpty(); }
    const QString& Directory() const { return directory_; }

    // Absolute path of "TYPE:name", or empty when the index does not name it.
    QString FilePath(const QString& resource) const;
    bool Has(const QString& resource) const { return !FilePath(resource).isEmpty(); }

    // Builds the widget tree of one of the layouts compiled into the program ("LAYOUT:XML_MAINWND",
    // the main window; "LAYOUT:macro", the key's window) with the program's controls, which take
    // their images and skins from this package; nullptr with a reason when there is no such
    // layout or the package is not open.
    QWidget* LoadLayout(const QString& resource, QWidget* parent = nullptr, QString* error = nullptr) const;

    // The string table ("values:string"), in file order; index 0 is the instance name.
    QString String(int index) const;
    QString String(const QString& name) const;
    // "@string/name" gives that string; any other text stays as it is.
    QString ResolveString(const QString& value) const;
    QColor Color(const QString& name) const;  // invalid when unknown
    // An image resource ("IMG:kb_bg"); picks the "@2x" file when the screen is scaled.
    QPixmap Image(const QString& resource) const;
    SkinImage Skin(const QString& name) const;  // null when unknown
    // The theme style sheet with its "@color/name" references replaced.
    QString StyleSheet() const;

private:
    QString directory_;
    QHash<QString, QString> files_;  // "type:name" lower case -> absolute path
    QStringList strings_;
    QHash<QString, int> stringIndex_;
    QHash<QString, QColor> colors_;
    struct SkinEntry {
        QString image;
        int frames = 1;
    };
    QHash<QString, SkinEntry> skins_;
    QString styleResource_;
};

// The directory that holds the UI package "uires": the program's own, or the data directory of an
// installed program; tests may point it elsewhere. Process-wide, like the program's directory it
// stands for (where the executable lies is a fact of the process, not a setting): start-up opens
// the package below it, and the keyboard picture, which the layout's generated code makes with
// nothing but its parent, reads its coordinates below it. Nobody makes it the working directory:
// every file is opened by its absolute path.
QString ApplicationDirectory();
void OverrideApplicationDirectory(const QString& directory);

// The package whose layout LoadLayout is building, null outside a build: the program's controls,
// which the layout's generated code makes with nothing but their parent, take it as their own.
const UiPackage* LayoutPackage();

// Parses "12", "-3" or "0x1F"; `fallback` when the text holds no number.
int ParseIntAttribute(const QString& text, int fallback = 0);

}  // namespace tavelin::app
