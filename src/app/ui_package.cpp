#include "app/ui_package.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTabBar>
#include <QSizePolicy>
#include <QTabWidget>
#include <QWidget>

#include <pugixml.hpp>

#include "ui_macro.h"
#include "ui_main_window.h"
#include "settings/settings_directory.h"

namespace tavelin::app {
namespace {

QString g_applicationDirectory;
// The package whose layout is being built: the program's controls that the layout's generated
// code makes with nothing but their parent take their images and skins from it.
const UiPackage* g_layoutPackage = nullptr;

QString Key(const QString& resource) { return resource.trimmed().toLower(); }

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

bool LoadXml(pugi::xml_document& doc, const QString& path, QString* error) {
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("not named in the index");
        return false;
    }
    pugi::xml_parse_result result = doc.load_file(QFile::encodeName(path).constData());
    if (!result && error) *error = QStringLiteral("%1: %2").arg(path, Text(result.description()));
    return static_cast<bool>(result);
}

// Keeps a compiled layout's generated code with the widget tree it built and makes its texts again
// in the new language when the language changes. A child of the tree's root, it goes with it.
template <class Layout>
class CompiledLayout : public QObject {
public:
    explicit CompiledLayout(QWidget* root) : QObject(root), root_(root) {
        // The generated code names the root after its variable; the layout leaves it unnamed.
        const QString name = root->objectName();
        layout_.setupUi(root);
        root->setObjectName(name);
        root->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the children hear of the switch: the program's own handlers, which set the texts
        // it made again, find the layout's texts already in the new language.
        if (watched == root_ && event->type() == QEvent::LanguageChange) layout_.retranslateUi(root_);
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* root_;
    Layout layout_;
};

template <class Layout>
void BuildLayout(QWidget* root) {
    new CompiledLayout<Layout>(root);
}

struct KnownLayout {
    const char* resource;
    void (*build)(QWidget* root);
};

constexpr KnownLayout kLayouts[] = {
    {"layout:xml_mainwnd", &BuildLayout<Ui_MainWindow>},
    {"layout:macro", &BuildLayout<Ui_MacroWindow>},
};

}  // namespace

QSize SkinImage::FrameSize() const {
    if (IsNull()) return {};
    QSizeF size = pixmap.deviceIndependentSize();
    return QSize(qRound(size.width() / frames), qRound(size.height()));
}

QRect SkinImage::FrameSource(int frame) const {
    if (IsNull()) return {};
    int width = pixmap.width() / frames;
    return QRect(width * frame, 0, width, pixmap.height());
}

bool UiPackage::Open(const QString& directory, QString* error) {
    *this = UiPackage();
    const QString dir = QDir(directory).absolutePath();
    pugi::xml_document index;
    if (!LoadXml(index, dir + QStringLiteral("/uires.idx"), error)) return false;
    pugi::xml_node root = index.child("resource");
    if (!root) {
        if (error) *error = dir + QStringLiteral("/uires.idx: no \"resource\" element");
        return false;
    }
    for (pugi::xml_node type : root.children()) {
        if (type.type() != pugi::node_element) continue;
        for (pugi::xml_node file : type.children("file")) {
            const QString key = Key(Text(type.name()) + ':' + Text(file.attribute("name").value()));
            if (!files_.contains(key)) files_.insert(key, dir + '/' + Text(file.attribute("path").value()));
        }
    }
    directory_ = dir;

    pugi::xml_document doc;
    if (LoadXml(doc, FilePath(QStringLiteral("values:string")), nullptr)) {
        for (pugi::xml_node s : doc.document_element().children()) {
            if (s.type() != pugi::node_element) continue;
            const QString name = Text(s.attribute("name").value());
            if (!name.isEmpty() && !stringIndex_.contains(name)) stringIndex_.insert(name, static_cast<int>(strings_.size()));
            strings_.push_back(Text(s.attribute("value").value()));
        }
    }
    if (LoadXml(doc, FilePath(QStringLiteral("values:color")), nullptr)) {
        for (pugi::xml_node c : doc.document_element().children())
            if (c.type() == pugi::node_element)
                colors_.insert(Text(c.attribute("name").value()), QColor(Text(c.attribute("value").value())));
    }
    if (LoadXml(doc, FilePath(QStringLiteral("values:skin")), nullptr)) {
        for (pugi::xml_node s : doc.document_element().children()) {
            if (s.type() != pugi::node_element) continue;
            SkinEntry entry{Text(s.attribute("src").value()), std::max(1, s.attribute("states").as_int(1))};
            skins_.insert(Text(s.attribute("name").value()), entry);
        }
    }
    if (LoadXml(doc, FilePath(QStringLiteral("uidef:xml_init")), nullptr))
        styleResource_ = Text(doc.document_element().child("style").attribute("src").value());
    return true;
}

QString UiPackage::FilePath(const QString& resource) const { return files_.value(Key(resource)); }

QWidget* UiPackage::LoadLayout(const QString& resource, QWidget* parent, QString* error) const {
    const KnownLayout* layout = nullptr;
    for (const KnownLayout& known : kLayouts)
        if (Key(resource) == QLatin1String(known.resource)) layout = &known;
    if (!layout) {
        if (error) *error = QStringLiteral("layout %1: not a layout of the program").arg(resource);
        return nullptr;
    }
    if (!IsOpen()) {
        if (error) *error = QStringLiteral("layout %1: the UI package is not open").arg(resource);
        return nullptr;
    }
    // The layouts name the package's images as "uires:image/...".
    QDir::setSearchPaths(QStringLiteral("uires"), {directory_});
    auto* widget = new QWidget(parent);
    {
        // The controls resolve their image and skin names against this package while the
        // generated code sets their properties.
        const UiPackage* outer = g_layoutPackage;
        g_layoutPackage = this;
        layout->build(widget);
        g_layoutPackage = outer;
    }
    // Page containers whose pages the program switches carry "tabsHidden". Their hidden tab bar
    // takes no focus: Tab would give it to the bar, which cannot show it, and stop there.
    for (QTabWidget* tabs : widget->findChildren<QTabWidget*>()) {
        if (!tabs->property("tabsHidden").toBool()) continue;
        tabs->tabBar()->hide();
        tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
        tabs->setFocusPolicy(Qt::NoFocus);
    }
    // Controls that the program shows and hides carry "keepsRoom": the layout keeps their place
    // while they are hidden, so that the window's content does not grow when they appear.
    for (QWidget* control : widget->findChildren<QWidget*>()) {
        if (!control->property("keepsRoom").toBool()) continue;
        QSizePolicy policy = control->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        control->setSizePolicy(policy);
    }
    return widget;
}

QString UiPackage::String(int index) const { return index >= 0 && index < strings_.size() ? strings_[index] : QString(); }

QString UiPackage::String(const QString& name) const {
    auto it = stringIndex_.find(name);
    return it == stringIndex_.end() ? QString() : strings_[*it];
}

QString UiPackage::ResolveString(const QString& value) const {
    static const QString prefix = QStringLiteral("@string/");
    if (!value.startsWith(prefix)) return value;
    auto it = stringIndex_.find(value.mid(prefix.size()));
    return it == stringIndex_.end() ? value : strings_[*it];
}

QColor UiPackage::Color(const QString& name) const { return colors_.value(name); }

QPixmap UiPackage::Image(const QString& resource) const {
    const QString path = FilePath(resource);
    if (path.isEmpty()) return {};
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (ratio > 1.0) {
        QFileInfo info(path);
        const QString hiDpi = info.path() + '/' + info.completeBaseName() + QStringLiteral("@2x.") + info.suffix();
        QPixmap pixmap;
        if (QFileInfo::exists(hiDpi) && pixmap.load(hiDpi)) {
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    return QPixmap(path);
}

SkinImage UiPackage::Skin(const QString& name) const {
    auto it = skins_.find(name);
    if (it == skins_.end()) return {};
    SkinImage skin{Image(it->image), it->frames};
    if (skin.pixmap.isNull()) return {};
    return skin;
}

QString UiPackage::StyleSheet() const {
    QFile file(FilePath(styleResource_));
    if (styleResource_.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    QString sheet = QString::fromUtf8(file.readAll());
    static const QRegularExpression reference(QStringLiteral("@color/([A-Za-z0-9_]+)"));
    QString out;
    qsizetype last = 0;
    for (auto it = reference.globalMatch(sheet); it.hasNext();) {
        QRegularExpressionMatch m = it.next();
        out += sheet.mid(last, m.capturedStart() - last);
        const QColor color = Color(m.captured(1));
        out += color.isValid() ? color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb) : m.captured(0);
        last = m.capturedEnd();
    }
    out += sheet.mid(last);
    // Image references in the sheet are relative to the package.
    out.replace(QStringLiteral("url(pkg:"), QStringLiteral("url(") + directory_ + '/');
    return out;
}


QString ApplicationDirectory() {
    if (!g_applicationDirectory.isEmpty()) return g_applicationDirectory;
    // An installed program finds its package in the data directory, not beside itself in bin/.
    if (RunsInstalled()) return QString::fromStdString(InstalledDataDirectory().string());
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

void OverrideApplicationDirectory(const QString& directory) { g_applicationDirectory = directory; }

const UiPackage* LayoutPackage() { return g_layoutPackage; }

int ParseIntAttribute(const QString& text, int fallback) {
    const QString t = text.trimmed();
    bool ok = false;
    int value = t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16) : t.toInt(&ok, 10);
    return ok ? value : fallback;
}

}  // namespace tavelin::app
