// The UI package as built: its index, the main window and macro window layouts with every named
// control of the right class, the slider ranges, the translations, and the keyboard picture's
// coordinates agreeing with its image.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include "app/anim_img.h"
#include "app/check_box_ex.h"
#include "app/coord_button_image.h"
#include "app/edit_ex.h"
#include "app/language.h"
#include "app/macro_adapters.h"
#include "app/tab_ctrl2.h"
#include "app/ui_package.h"
#include "app/window_chrome.h"
#include "settings/key_names.h"

using namespace tavelin::app;

namespace {

// A control that asks for a few pixels more once it is shown, as a style applied on showing can.
class GrowsWhenShown : public QWidget {
public:
    // After the first show the hint grows by 3 pixels each way, and the minimum follows it, so a
    // layout cannot give the widget less than the grown size.
    QSize sizeHint() const override { return shown_ ? QSize(403, 203) : QSize(400, 200); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Only the first show flips the flag and calls updateGeometry, which makes the enclosing
    // layout ask for the hint again. Later shows leave the size alone.
    void showEvent(QShowEvent* event) override {
        if (!shown_) {
            shown_ = true;
            updateGeometry();
        }
        QWidget::showEvent(event);
    }

private:
    bool shown_ = false;
};

}  // namespace

// One package, opened in initTestCase, serves every slot. Each slot loads its own fresh copy of a
// layout through Load, so no slot sees controls changed by another.
class LayoutTest : public QObject {
    Q_OBJECT
private:
    UiPackage package_;

    // The caller owns the returned widget, which has no parent. On failure it is null and the
    // package's reason goes to the log, so callers only need QVERIFY on it.
    std::unique_ptr<QWidget> Load(const QString& resource) {
        QString error;
        std::unique_ptr<QWidget> w(package_.LoadLayout(resource, nullptr, &error));
        if (!w) qWarning("%s", qPrintable(error));
        return w;
    }

    // Each row is named after its layout and control, so a failing row says which of the two
    // layouts it came from. The row carries the layout, the object name and the expected class
    // name.
    void AddControlRows(const char* layout, const QList<QPair<const char*, const char*>>& rows) {
        for (const auto& [name, cls] : rows) QTest::addRow("%s %s", layout, name) << QString(layout) << QString(name) << QString(cls);
    }

private slots:
    // The package must open before any slot loads a layout. The folder that holds the package
    // directory goes to OverrideApplicationDirectory.
    void initTestCase() {
        QString error;
        QVERIFY2(package_.Open(TAVELIN_UIRES_DIR, &error), qPrintable(error));
        OverrideApplicationDirectory(QFileInfo(QStringLiteral(TAVELIN_UIRES_DIR)).path());
    }

    // Each "type:name" reference must resolve to a file that exists. Has matches type and name
    // without regard to case, and the style sheet returned has no @color/ reference left in it.
    void indexNamesEveryResource() {
        for (const char* r : {"values:string", "values:color", "values:skin", "ICON:ICON_LOGO",
                              "translator:lang_cn", "translator:lang_en", "SMENU:menu_tray", "SMENUEX:menu_more", "uidef:xml_init"}) {
            QVERIFY2(QFileInfo::exists(package_.FilePath(r)), r);
        }
        QVERIFY(package_.Has("smenuex:MENU_MORE"));  // types and names in any case
        QVERIFY(!package_.String(0).isEmpty());
        QVERIFY(package_.Color("accent").isValid());
        QCOMPARE(package_.Skin("skin_dir_left").frames, 4);
        QVERIFY(!package_.StyleSheet().contains("@color/"));
    }

    // The layouts are compiled into the program: the package holds none, and a name the program
    // has no layout for, or a package that is not open, gives a reason instead of a window.
    void layoutsAreThePrograms() {
        QVERIFY(!package_.Has("LAYOUT:XML_MAINWND"));
        QVERIFY(!QFileInfo::exists(QStringLiteral(TAVELIN_UIRES_DIR "/layout")));
        QString error;
        // A name the program has no layout for gives null, with an error that both names the
        // resource and says it is not a layout.
        QVERIFY(!package_.LoadLayout("LAYOUT:settings", nullptr, &error));
        QVERIFY2(error.contains("LAYOUT:settings") && error.contains("not a layout"), qPrintable(error));
        // A package that was never opened refuses even a layout the program has, and the reason
        // says it is not open.
        UiPackage closed;
        QVERIFY(!closed.LoadLayout("LAYOUT:macro", nullptr, &error));
        QVERIFY2(error.contains("not open"), qPrintable(error));
        // Names are matched without regard to case, as the package's are.
        QVERIFY(Load("layout:Macro"));
    }

    // The program's controls that the compiled layout makes take their images and skins from the
    // package the layout was built with, and so do the caption buttons' icons and the window's.
    void controlsTakeTheirImagesFromThePackage() {
        auto main = Load("LAYOUT:XML_MAINWND");
        QVERIFY(main);
        const QPixmap background = package_.Image("IMG:kb_bg");
        QVERIFY(!background.isNull());
        auto* keyboard = main->findChild<CoordButtonImage*>("img_keyboard");
        QVERIFY(keyboard);
        // The picture asks for the background's device-independent size, so at 200 % a double-size
        // image does not double the control.
        QCOMPARE(keyboard->sizeHint(), background.deviceIndependentSize().toSize());
        QVERIFY(!keyboard->Items().empty());
        auto* logo = main->findChild<SAnimImg*>();
        QVERIFY(logo);
        // The logo asks for one frame of its skin, not the whole strip of frames, and that frame
        // must not be empty.
        QCOMPARE(logo->sizeHint(), package_.Skin("skin_logo_in").FrameSize());
        QVERIFY(!logo->sizeHint().isEmpty());
        QVERIFY(!main->windowIcon().isNull());
        for (const char* name : {"btn_more", "btn_min", "btn_close"}) {
            auto* button = main->findChild<QAbstractButton*>(name);
            QVERIFY2(button && !button->icon().pixmap(16, 16).isNull(), name);
        }
        auto macro = Load("LAYOUT:macro");
        QVERIFY(macro);
        for (const char* name : {"btnMin", "btnCancel"}) {
            auto* button = macro->findChild<QAbstractButton*>(name);
            QVERIFY2(button && !button->icon().pixmap(16, 16).isNull(), name);
        }
        // Outside a layout's build a control made without a package has none.
        QVERIFY(!LayoutPackage());
        CoordButtonImage alone;
        alone.SetBackgroundName("IMG:kb_bg");
        QCOMPARE(alone.sizeHint(), QSize(100, 40));
    }

    void controlsHaveTheirClasses_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cls");
        AddControlRows("LAYOUT:XML_MAINWND", {
            {"title", "QLabel"}, {"btn_more", "QPushButton"}, {"btn_min", "QPushButton"}, {"btn_max", "QPushButton"},
            {"btn_restore", "QPushButton"}, {"btn_close", "QPushButton"}, {"img_keyboard", "tavelin::app::CoordButtonImage"},
            {"cbx_color_effect", "QComboBox"}, {"tab_color_effect", "QTabWidget"},
            {"bar_general_speed_0", "QSlider"}, {"bar_const_brightness_0", "QSlider"},
            {"radio_direction_left_0", "QRadioButton"}, {"radio_direction_right_0", "QRadioButton"},
            {"bar_general_speed_1", "QSlider"}, {"bar_const_brightness_1", "QSlider"}, {"bar_const_brightness_2", "QSlider"},
            {"bar_general_speed_3", "QSlider"}, {"bar_const_brightness_3", "QSlider"},
            {"radio_loader_left_3", "QRadioButton"}, {"radio_loader_center_3", "QRadioButton"}, {"radio_loader_right_3", "QRadioButton"},
            {"btn_restore_factory", "QPushButton"}, {"cbx_in_lv", "QComboBox"}, {"version", "QLabel"},
            {"cbx_side_color_effect", "QComboBox"}, {"text_side_brightness", "QLabel"}, {"bar_side_brightness", "QSlider"},
        });
        AddControlRows("LAYOUT:macro", {
            {"btnMin", "QPushButton"}, {"btnRestore", "QPushButton"}, {"btnCancel", "QPushButton"}, {"text_recording_keys", "QLabel"},
            {"tab_macro_mode_selection", "tavelin::app::STabCtrl2"}, {"item_up", "QPushButton"}, {"item_down", "QPushButton"},
            {"item_delete", "QPushButton"}, {"item_clear", "QPushButton"}, {"groupDel", "QPushButton"}, {"groupAdd", "QPushButton"},
            {"groupImport", "QPushButton"}, {"groupExport", "QPushButton"}, {"macro_group", "QListView"},
            {"group_name", "tavelin::app::SEditEx"}, {"key_info", "QTableView"}, {"col1", "QWidget"}, {"key_code", "QLabel"},
            {"col2", "QWidget"}, {"key_name", "QLabel"}, {"col3", "QWidget"}, {"key_state", "QLabel"}, {"col4", "QWidget"},
            {"key_delay", "tavelin::app::SEditEx"}, {"edit_macro_repeat_times", "QSpinBox"},
            {"edit_macro_delay_time", "QSpinBox"}, {"chk_macro_realy_delay", "tavelin::app::SRadioBoxEx"},
            {"chk_macro_fixed_delay", "tavelin::app::SRadioBoxEx"}, {"chk_macro_no_delay", "tavelin::app::SRadioBoxEx"},
            {"chk_macro_record", "tavelin::app::SCheckBoxEx"}, {"macro_play_mode", "QComboBox"},
            {"chk_single_record", "tavelin::app::SCheckBoxEx"}, {"edit_single_key", "QLabel"}, {"cmb_media_keys", "QComboBox"},
            {"cmb_function_keys", "QComboBox"}, {"btnOK", "QPushButton"}, {"btnDelete", "QPushButton"},
            {"recording_controls", "QWidget"}, {"playback_controls", "QWidget"},
        });
    }
    // findChildren must return exactly one widget with the name, so a duplicate name fails here as
    // surely as a missing one. inherits also accepts a subclass of the expected class.
    void controlsHaveTheirClasses() {
        QFETCH(QString, layout);
        QFETCH(QString, name);
        QFETCH(QString, cls);
        auto root = Load(layout);
        QVERIFY(root);
        const QList<QWidget*> found = root->findChildren<QWidget*>(name);
        QCOMPARE(found.size(), 1);
        QVERIFY2(found[0]->inherits(cls.toLatin1()), qPrintable(QString("%1 is a %2").arg(name, found[0]->metaObject()->className())));
    }

    // How delays are taken acts only while keys are recorded: the choice and the fixed delay sit
    // with the record box, apart from the play mode and the repeat count, which act on playback.
    void delayModeSitsWithTheRecordingControls() {
        auto root = Load("LAYOUT:macro");
        QVERIFY(root);
        auto* recording = root->findChild<QWidget*>("recording_controls");
        auto* playback = root->findChild<QWidget*>("playback_controls");
        QVERIFY(recording && playback);
        // The two containers must be separate branches of the window, so that no control can count
        // as both recording and playback.
        QVERIFY(!recording->isAncestorOf(playback) && !playback->isAncestorOf(recording));
        for (const char* name : {"chk_macro_record", "text_recording", "chk_macro_realy_delay", "chk_macro_fixed_delay",
                                 "chk_macro_no_delay", "edit_macro_delay_time"})
            QVERIFY2(recording->isAncestorOf(root->findChild<QWidget*>(name)), name);
        for (const char* name : {"macro_play_mode", "edit_macro_repeat_times"}) {
            auto* control = root->findChild<QWidget*>(name);
            QVERIFY2(playback->isAncestorOf(control) && !recording->isAncestorOf(control), name);
        }
    }

    // The recorded keys' table shows every code, key name and state whole, and each column's title
    // with a sort mark beside it, in both languages (and, run at 200 %, there too), without
    // scrolling sideways.
    void itemColumnsFitTheirLongestTexts_data() {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("en") << false;
        QTest::newRow("cn") << true;
    }
    // Each row installs its own language and applies the package's style sheet. The scope guard
    // clears the sheet even when a QVERIFY returns early, so later slots start unstyled.
    void itemColumnsFitTheirLongestTexts() {
        QFETCH(bool, chinese);
        TranslatorManager translators;
        QVERIFY(InstallLanguage(translators, package_, chinese));
        qApp->setStyleSheet(package_.StyleSheet());
        auto plain = qScopeGuard([] { qApp->setStyleSheet({}); });
        auto root = Load("LAYOUT:macro");
        QVERIFY(root);
        auto* view = root->findChild<QTableView*>("key_info");
        QWidget* rowTemplate = nullptr;
        // The row template is the widget whose "template" property names the table. If several
        // match, the last one found is kept.
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->property("template").toString() == "key_info") rowTemplate = w;
        QVERIFY(view && rowTemplate);
        // Every key the table names, and codes it does not: a long usage on each named page and a
        // page without a name.
        tavelin::MacroStore store;
        tavelin::MacroGroup all{"All", {}};
        // Every named key goes in with a 65535 delay, presumably the widest delay text the column
        // must show.
        for (const tavelin::KeyNameRow& row : tavelin::kKeyNameTable) all.AppendItem(row.keyCode(), 1, 65535, tavelin::KeyNameUtf8(row));
        // These codes have no name in the table and test how unnamed codes are shown, including a
        // page that has no name.
        for (const uint32_t code : {0x0007FFFFu, 0x000C0D8Bu, 0x00010BADu, 0xFF00ABCDu}) all.AppendItem(code, 0, 0, "");
        store.groups = {all};
        KeyAndDelayAdapter adapter(store);
        adapter.Attach(view, rowTemplate);
        adapter.ShowGroup(0);
        // One row per table entry plus the four unnamed codes checks that the adapter dropped no
        // item.
        QCOMPARE(view->model()->rowCount(), int(tavelin::kKeyNameTable.size()) + 4);
        // Hidden, the view measures every row, not only those in view.
        QHeaderView* header = view->horizontalHeader();
        const QAbstractItemView* rows = view;  // whose size hints are public
        // The loop covers the first three columns: code, name and state. Each column is measured
        // by its widest row and then by its title.
        for (int column = 0; column < 3; ++column) {
            const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(rows->sizeHintForColumn(column) <= view->columnWidth(column),
                     qPrintable(QString("%1: rows need %2, the column has %3").arg(title).arg(rows->sizeHintForColumn(column))
                                    .arg(view->columnWidth(column))));
            // The sort mark is shown before the header is measured, so that the title's size hint
            // includes room for the mark. It is hidden again before the next column.
            header->setSortIndicator(column, Qt::AscendingOrder);
            header->setSortIndicatorShown(true);
            QVERIFY2(header->sectionSizeHint(column) <= header->sectionSize(column),
                     qPrintable(QString("%1: the title needs %2, the column has %3").arg(title).arg(header->sectionSizeHint(column))
                                    .arg(header->sectionSize(column))));
            header->setSortIndicatorShown(false);
        }
        // Fitting each column alone is not enough: once shown, the columns together must also fit
        // the viewport without a sideways scroll bar.
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QCoreApplication::processEvents();
        QVERIFY2(!view->horizontalScrollBar()->isVisible(),
                 qPrintable(QString("columns %1 wide in a view of %2").arg(header->length()).arg(view->viewport()->width())));
    }

    // A message that names a button of the key's window names it as the button is labelled.
    void messagesNameTheButtonsAsTheyAreLabelled_data() {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("en") << false;
        QTest::newRow("cn") << true;
    }
    void messagesNameTheButtonsAsTheyAreLabelled() {
        QFETCH(bool, chinese);
        TranslatorManager translators;
        QVERIFY(InstallLanguage(translators, package_, chinese));
        auto root = Load("LAYOUT:macro");
        QVERIFY(root);
        // Button labels are read after the language is installed, so each message is checked
        // against the text actually shown in that language.
        auto label = [&](const char* name) { return root->findChild<QAbstractButton*>(name)->text(); };
        const QList<QPair<const char*, QStringList>> messages = {
            {"Played by: %1. When this window closes with OK or Remove assignment, these keys go back to sending their own key.",
             {label("btnOK"), label("btnDelete")}},
            {"Cancel in this window brings the group back.", {label("btn_cancel")}},
        };
        for (const auto& [source, buttons] : messages) {
            // MacroWindowText gives the shown form of each source message, which must contain
            // every listed label word for word.
            const QString text = MacroWindowText(QString::fromLatin1(source));
            for (const QString& button : buttons)
                QVERIFY2(text.contains(button), qPrintable(QString("\"%1\" does not name \"%2\"").arg(text, button)));
        }
    }

    void mainWindowMatchesTheProfiles() {
        auto root = Load("LAYOUT:XML_MAINWND");
        QVERIFY(root);
        // A missing slider gives (-1,-1), so the comparison below fails showing that value instead
        // of crashing.
        auto range = [&](const char* name) {
            auto* s = root->findChild<QSlider*>(name);
            return s ? QPair<int, int>(s->minimum(), s->maximum()) : QPair<int, int>(-1, -1);
        };
        for (const char* name : {"bar_const_brightness_0", "bar_const_brightness_1", "bar_const_brightness_2", "bar_const_brightness_3"})
            QCOMPARE(range(name), (QPair<int, int>(0, 5)));
        for (const char* name : {"bar_general_speed_0", "bar_general_speed_1", "bar_general_speed_3"})
            QCOMPARE(range(name), (QPair<int, int>(0, 4)));
        QCOMPARE(range("bar_side_brightness"), (QPair<int, int>(0, 7)));
        QCOMPARE(root->findChild<QComboBox*>("cbx_color_effect")->count(), 20);
        QCOMPARE(root->findChild<QComboBox*>("cbx_side_color_effect")->count(), 12);
        QCOMPARE(root->findChild<QTabWidget*>("tab_color_effect")->count(), 4);
        auto* picture = root->findChild<CoordButtonImage*>("img_keyboard");
        // The picture's key count matches the 104 distinct ids required of the coordinates file.
        QCOMPARE(picture->Items().size(), size_t(104));
        // In selection mode 0, clicks never change which keys are checked, as the coordinate tests
        // show for ApplySelection.
        QCOMPARE(picture->SelectionMode(), 0);  // the main window decides what is checked
    }

    void pictureAndCoordinatesAgree() {
        QFile file(package_.Directory() + "/keyboard/keyboard.xml");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QVERIFY(xml.readNextStartElement());
        // The root element's width and height attributes give the picture size that every key must
        // fit inside.
        const QSize size(xml.attributes().value("width").toInt(), xml.attributes().value("height").toInt());
        QCOMPARE(QImage(package_.FilePath("IMG:kb_bg")).size(), size);
        // The @2x image must be exactly twice that size, so 200 % screens draw the same key
        // positions.
        QCOMPARE(QImage(package_.Directory() + "/image/kb_bg@2x.png").size(), size * 2);
        QSet<int> ids;
        const auto items = LoadCoordinatesFile((package_.Directory() + "/keyboard/keyboard.xml").toStdString());
        for (const CoordButtonItem& item : items) {
            // Every key needs VA 7, an id seen on no earlier key, and a non-empty rectangle. Right
            // and bottom are exclusive, so the last pixel checked against the image is right - 1,
            // bottom - 1.
            QCOMPARE(item.va, 7);
            QVERIFY2(!ids.contains(item.id), qPrintable(QString::number(item.id)));
            ids.insert(item.id);
            QVERIFY(item.rect.right > item.rect.left && item.rect.bottom > item.rect.top);
            QVERIFY(QRect(QPoint(0, 0), size).contains(QRect(QPoint(item.rect.left, item.rect.top), QPoint(item.rect.right - 1, item.rect.bottom - 1))));
        }
        QCOMPARE(ids.size(), 104);
    }

    void everyShownTextHasAChineseTranslation() {
        QTranslator chinese;
        QVERIFY(chinese.load(package_.FilePath("translator:lang_cn")));
        QApplication::installTranslator(&chinese);
        // A text counts as translated when it contains at least one Han character.
        const QRegularExpression han(QStringLiteral("\\p{Han}"));
        // Texts that read the same in both languages.
        const QSet<QString> same = {"TavelinTools", "OK", "1", "10", "Firmware: –"};
        QStringList missing;
        for (const char* layout : {"LAYOUT:XML_MAINWND", "LAYOUT:macro"}) {
            auto root = Load(layout);
            QVERIFY(root);
            QStringList texts;
            for (auto* w : root->findChildren<QLabel*>()) texts << w->text();
            for (auto* w : root->findChildren<QAbstractButton*>()) texts << w->text() << w->toolTip();
            for (auto* w : root->findChildren<QComboBox*>())
                for (int i = 0; i < w->count(); ++i) texts << w->itemText(i);
            for (auto* w : root->findChildren<QTabWidget*>())
                for (int i = 0; i < w->count(); ++i) texts << (w->tabBar()->isVisible() || w->inherits("tavelin::app::STabCtrl2") ? w->tabText(i) : QString());
            // The item list's column titles, from its row template.
            for (int i = 1; i <= 4; ++i)
                if (auto* column = root->findChild<QWidget*>(QString("col%1").arg(i))) texts << column->windowTitle();
            for (const QString& t : texts)
                if (!t.isEmpty() && !same.contains(t) && !t.contains(han) && !t.startsWith("固件")) missing << t;
        }
        // Key names: the picture's tooltips and every name of the key table.
        for (const CoordButtonItem& item : LoadCoordinatesFile((package_.Directory() + "/keyboard/keyboard.xml").toStdString()))
            if (chinese.translate("", item.name.c_str()).isEmpty()) missing << QString::fromStdString(item.name);
        for (const tavelin::KeyNameRow& row : tavelin::kKeyNameTable)
            if (chinese.translate("", tavelin::KeyNameUtf8(row).c_str()).isEmpty()) missing << QString::fromStdString(tavelin::KeyNameUtf8(row));
        // The translator is removed before the check, so a failure does not leave Chinese
        // installed for the slots that follow.
        QApplication::removeTranslator(&chinese);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ")));
    }

    // A window placed before it is shown, on a screen with room to spare, shows all of its content
    // without scroll bars even when the content settles a few pixels larger on showing; on a
    // screen too small, it stays inside the area and scrolls.
    void aPlacedWindowShowsItsWholeContent_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("scrolls");
        // The first area is far larger than the window and must show no scroll bar. The second is
        // smaller than the content, so the window must stay inside it and scroll.
        QTest::newRow("room to spare") << QRect(0, 0, 2600, 1400) << false;
        QTest::newRow("small screen") << QRect(10, 20, 300, 150) << true;
    }
    void aPlacedWindowShowsItsWholeContent() {
        QFETCH(QRect, area);
        QFETCH(bool, scrolls);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel("title bar", &window));
        auto* content = new QWidget(&window);
        content->setProperty("role", "content");
        (new QVBoxLayout(content))->addWidget(new GrowsWhenShown);
        layout->addWidget(content, 1);
        // The order matters. The window is made frameless and its content scrollable, then placed
        // inside the area, and only then shown, when the content grows by 3 pixels.
        MakeFramelessWindow(&window);
        MakeContentScrollable(&window);
        PlaceInsideArea(&window, area);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        auto* scroll = window.findChild<QScrollArea*>("content_scroll");
        QVERIFY(scroll);
        // The whole window, frame included, must lie inside the area, whatever its size or offset.
        QVERIFY2(area.contains(window.geometry()), qPrintable(QString("window %1,%2 %3x%4").arg(window.x()).arg(window.y())
                                                                  .arg(window.width()).arg(window.height())));
        const bool barShown = scroll->horizontalScrollBar()->isVisible() || scroll->verticalScrollBar()->isVisible();
        QCOMPARE(barShown, scrolls);
        // With room to spare, the viewport must equal the content's hint taken after showing, so
        // the grown 403 by 203 control fits without scroll bars.
        if (!scrolls) QCOMPARE(scroll->viewport()->size(), content->sizeHint());
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
