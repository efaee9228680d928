// Whether a user can read what the program shows, in both languages and at the scale the test
// runs at (ctest runs it at 100 % and, with QT_SCALE_FACTOR=2, at 200 %): message box text stands
// out from its background (contrast of at least 4.5:1), no label, button, list entry or tab of the
// main window or of any macro-window tab is cut off, and the main window opens on the screen.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <map>

#include "app/language.h"
#include "app/macro_record_dlg.h"
#include "app/message_boxes.h"
#include "app/startup.h"
#include "app/ui_package.h"
#include "gui/gui_test_support.h"
#include "macro/macro_store.h"
#include "platform/select/platform_select.h"
#include "platform/sim/sim_vhidflt.h"
#include "platform/sim/manual_clock.h"
#include "settings/device_config.h"

using namespace tavelin;
using namespace tavelin::app;

namespace {

// Relative luminance of an opaque colour, 0 for black and 1 for white: each channel is scaled to
// 0..1, linearised with the piecewise curve below, then weighted so green counts most and blue
// least. For example, grey 128 gives c ≈ 0.502 and ((0.502 + 0.055) / 1.055)^2.4 ≈ 0.216.
double Luminance(QRgb rgb) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights sum to 1, so white (every channel 1.0) has luminance exactly 1.
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b) {
    double la = Luminance(a), lb = Luminance(b);
    // Sorting the two luminances makes the ratio the same whichever colour comes first, and never
    // below 1.
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// The contrast of the text drawn in `area` of `image`: its most frequent colour is the
// background, the colour that stands out most from it is the text's (the cores of the glyphs).
double TextContrast(const QImage& image, const QRect& area) {
    // Alpha is forced to opaque as pixels are counted, so the same colour at different alpha falls
    // into one bucket.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    // An empty area, for example a widget wholly outside the image, yields 0 and so fails any
    // threshold.
    if (counts.empty()) return 0;
    QRgb background = counts.begin()->first;
    // Only a strictly larger count replaces the candidate, so on a tie the colour with the lowest
    // QRgb value, which comes first in the map, stays the background.
    for (const auto& [colour, count] : counts)
        if (count > counts[background]) background = colour;
    // Starting at 1, the contrast of a colour with itself, makes a single-coloured area report 1
    // rather than nothing.
    double best = 1;
    for (const auto& [colour, count] : counts) best = std::max(best, Contrast(colour, background));
    return best;
}

// What of `root`'s visible text does not fit its widget, as "name: text" lines.
QStringList ClippedTexts(QWidget* root) {
    QStringList clipped;
    // Each line names the widget by its objectName, so widgets without one show an empty name.
    auto report = [&](QWidget* w, const QString& text, int need, int have) {
        clipped << QString("%1 \"%2\": needs %3, has %4").arg(w->objectName(), text).arg(need).arg(have);
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // isVisibleTo skips widgets hidden themselves or under a hidden parent, such as the pages
        // of tabs not shown; widgets with zero width are skipped as well.
        if (!w->isVisibleTo(root) || w->width() <= 0) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty()) continue;
            // A wrapping label grows downward, not sideways, so the height its text needs at the
            // current width is compared with the height it has.
            if (label->wordWrap()) {
                const int need = label->heightForWidth(label->width());
                if (need > label->height()) report(label, label->text(), need, label->height());
            } else if (label->sizeHint().width() > label->width()) {
                report(label, label->text(), label->sizeHint().width(), label->width());
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Buttons without text, showing only an icon, are not measured.
            if (!button->text().isEmpty() && button->sizeHint().width() > button->width())
                report(button, button->text(), button->sizeHint().width(), button->width());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The option is filled as the combo box would be painted, so the style adds its frame,
            // arrow and margins around the text.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.frame = true;
            // Every entry is measured, not just the current one, since any entry can be shown once
            // chosen.
            for (int i = 0; i < combo->count(); ++i) {
                const QString text = combo->itemText(i);
                const QSize content(combo->fontMetrics().horizontalAdvance(text), combo->fontMetrics().height());
                const int need = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, combo).width();
                // The list draws its text with a pixel or two to spare beyond what is computed here.
                if (need - 2 > combo->width()) report(combo, text, need, combo->width());
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            // The bar asks for the room of every tab's whole text; with less, texts are elided.
            if (tabs->sizeHint().width() > tabs->width()) report(tabs, tabs->tabText(0), tabs->sizeHint().width(), tabs->width());
        }
    }
    return clipped;
}

}  // namespace

// Each slot runs once per data row; rows that switch language rely on the translators and the UI
// package kept as members across rows.
class ReadabilityTest : public QObject {
    Q_OBJECT
private:
    UiPackage package_;
    // Held for the whole run so that the translators it installs stay alive while rows show
    // widgets.
    TranslatorManager translators_;

    void UseLanguage(bool chinese) {
        QVERIFY(InstallLanguage(translators_, package_, chinese));
        // Delivers the LanguageChange events the switch posted, so widgets already open have
        // retranslated before the row looks at them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(package_.Open(TAVELIN_UIRES_DIR, &error), qPrintable(error));
        // Points the program's own directory at the parent of the UI resource directory, so code
        // that looks for files beside the program finds them there.
        OverrideApplicationDirectory(QFileInfo(QStringLiteral(TAVELIN_UIRES_DIR)).path());
        // The program's style sheet is applied app-wide first, since its colours and fonts decide
        // both the measured contrast and the sizes.
        qApp->setStyleSheet(package_.StyleSheet());
    }

    void messageBoxesAreReadable_data() {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("text");
        QTest::newRow("en warning") << false << "Please insert USB device!";
        QTest::newRow("cn warning") << true << "Please insert USB device!";
        QTest::newRow("en question") << false << "All settings will be restored, are you sure you want to continue?";
        QTest::newRow("cn question") << true << "All settings will be restored, are you sure you want to continue?";
    }
    void messageBoxesAreReadable() {
        QFETCH(bool, chinese);
        QFETCH(QString, text);
        UseLanguage(chinese);
        // The English source text is translated with an empty context; in an English row it comes
        // back unchanged.
        const QString shown = QCoreApplication::translate("", text.toUtf8().constData());
        // A Chinese row whose text found no translation would silently test English, so it must
        // differ.
        if (chinese) QVERIFY(shown != text);
        auto box = MakeMessageBox(nullptr, QCoreApplication::translate("", "Warning"), shown, MessageBoxButtons::OkCancel);
        box->show();
        // The box must be exposed before grab() so that the image holds painted pixels.
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QImage image = box->grab().toImage();
        // Under QT_SCALE_FACTOR=2 the grabbed image has two device pixels per logical pixel, so
        // widget rectangles are scaled by this ratio.
        const qreal ratio = image.devicePixelRatio();
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        QVERIFY(label);
        QCOMPARE(label->text(), shown);
        auto pixels = [&](QWidget* w) {
            const QRect logical(w->mapTo(box.get(), QPoint(0, 0)), w->size());
            // For example, a label at logical (10, 20) of size 100×30 becomes (20, 40) of size
            // 200×60 at ratio 2; clipping to the image keeps TextContrast from reading outside it.
            return QRect(QPointF(logical.topLeft()) .toPoint() * ratio, logical.size() * ratio).intersected(image.rect());
        };
        const double textContrast = TextContrast(image, pixels(label));
        QVERIFY2(textContrast >= 4.5, qPrintable(QString("text contrast %1").arg(textContrast)));
        // The buttons speak the box's language too.
        QStringList buttons;
        for (QPushButton* button : box->findChildren<QPushButton*>()) buttons << button->text();
        // Sorting makes the comparison independent of the order in which the style lays out the
        // buttons.
        buttons.sort();
        QCOMPARE(buttons, chinese ? QStringList({QString::fromUtf8("取消"), QString::fromUtf8("确定")}) : QStringList({"Cancel", "OK"}));
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            // Shrinking by 4 device pixels on each side keeps the button's outline out of the
            // sampled pixels.
            const double buttonContrast = TextContrast(image, pixels(button).adjusted(4, 4, -4, -4));
            QVERIFY2(buttonContrast >= 4.5, qPrintable(QString("%1: contrast %2").arg(button->text()).arg(buttonContrast)));
        }
    }

    void mainWindowTextsFitAndTheWindowIsOnTheScreen_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::newRow("en") << QByteArray("en");
        QTest::newRow("cn") << QByteArray("cn");
    }
    void mainWindowTextsFitAndTheWindowIsOnTheScreen() {
        QFETCH(QByteArray, language);
        QTemporaryDir home, runtime;
        // Each row gets its own empty settings and runtime directories, so nothing from the user's
        // setup or from an earlier row is read.
        qputenv("TAVELIN_HOME", home.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        // Here the language comes from config.xml at start-up, not from UseLanguage.
        QVERIFY(test::WriteTextFile(home.filePath("config.xml"), "<local language=\"" + language + "\" />\n"));
        StartupOptions options;
        options.platform = MakePlatform("sim-wired");
        Startup startup(std::move(options));
        QString error;
        // AcquireInstance is called only if Prepare succeeded.
        QVERIFY2(startup.Prepare(&error) && startup.AcquireInstance(), qPrintable(error));
        startup.Load();
        QVERIFY2(startup.CreateMainWindow(&error), qPrintable(error));
        QWidget* window = startup.mainWindow()->Window();
        QVERIFY(window && window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // availableGeometry leaves out the screen's reserved areas, and contains() requires the
        // whole window frame rectangle to lie inside what is left.
        const QRect area = window->screen()->availableGeometry();
        QVERIFY2(area.contains(window->geometry()), qPrintable(QString("window %1,%2 %3x%4 on %5x%6")
                                                                  .arg(window->x()).arg(window->y())
                                                                  .arg(window->width()).arg(window->height())
                                                                  .arg(area.width()).arg(area.height())));
        const QStringList clipped = ClippedTexts(window);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
        // The side light's label changes with the mode; the window keeps its size.
        const QSize size = window->size();
        for (const char* text : {"Speed", "Brightness"}) {
            startup.mainWindow()->SetLabelText("text_side_brightness", text);
            // Lets the label's layout update before the window size and the texts are measured
            // again.
            QCoreApplication::processEvents();
            QCOMPARE(window->size(), size);
            const QStringList after = ClippedTexts(window);
            QVERIFY2(after.isEmpty(), qPrintable(after.join('\n')));
        }
    }

    void macroWindowTextsFitOnEveryTab_data() {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("en") << false;
        QTest::newRow("cn") << true;
    }
    void macroWindowTextsFitOnEveryTab() {
        QFETCH(bool, chinese);
        // The dialog is built inside this row, so it picks up the language from the start.
        UseLanguage(chinese);
        QTemporaryDir dir;
        ManualClock clock(1000);
        ProgramState state(dir.path().toStdString(), clock);
        QVERIFY(state.config.Load(std::filesystem::path(TAVELIN_SOURCE_DIR) / "data" / "config.xml"));
        MacroStore& store = state.macros;
        // Saves go to the temporary directory, never to the source tree's data.
        store.path = dir.filePath("macro.xml").toStdString();
        // One group holding one item, so the dialog's lists have entries to measure.
        store.groups.push_back({"Group 1", {}});
        store.groups.back().AppendItem(0x00070004, 1, 10, "A");
        auto driver = std::make_shared<SimVhidflt>();
        FilterMonitor monitor(*driver, clock);
        QVERIFY(monitor.channel().OpenChannel());
        const std::map<int32_t, std::wstring> keys{{4, L"A"}};
        MacroRecordDlg dlg(monitor, state, keys, package_, nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* tabs = dlg.findChild<QTabWidget*>("tab_macro_mode_selection");
        QVERIFY(tabs);
        // Each tab is made current in turn, because ClippedTexts only looks at widgets that are
        // visible.
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            const QStringList clipped = ClippedTexts(&dlg);
            QVERIFY2(clipped.isEmpty(), qPrintable(QString("tab %1:\n").arg(tab) + clipped.join('\n')));
        }
        // What OK says is missing fits too.
        tabs->setCurrentIndex(1);
        // With no key captured, OK on tab 1 shows what is missing; that text is then checked for
        // clipping.
        store.skcode = 0;
        dlg.findChild<QPushButton*>("btnOK")->click();
        QCoreApplication::processEvents();
        const QStringList clipped = ClippedTexts(&dlg);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }
};

// Creates the application object the widgets need and runs every slot, repeating each one for each
// row of its _data function.
QTEST_MAIN(ReadabilityTest)
#include "readability_test.moc"
