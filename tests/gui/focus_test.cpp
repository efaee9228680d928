// Keyboard focus is always visible: Tab goes round every control of the main window and of the
// key's window (on each of its tabs) and comes back to where it started, no control keeps Tab to
// itself, and each control Tab reaches is drawn differently while it has the focus than without
// it. ctest runs it at 100 % and at 200 %.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "app/macro_record_dlg.h"
#include "app/startup.h"
#include "app/ui_package.h"
#include "gui/gui_test_support.h"
#include "macro/macro_store.h"
#include "platform/select/platform_select.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_vhidflt.h"
#include "settings/device_config.h"

using namespace tavelin;
using namespace tavelin::app;

namespace {

// The control that shows the focus: a spin box or list box stands for the line edit inside it.
QWidget* ShownControl(QWidget* focused) {
    for (QWidget* w = focused; w; w = w->parentWidget())
        if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) return w;
    return focused;
}

QString Name(const QWidget* w) {
    return QString("%1 \"%2\"").arg(w->metaObject()->className(), w->objectName());
}

int ChangedPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

// Tabs through `window` from its focused control until the focus comes back to the first control
// reached, and says what is wrong: a control that keeps Tab to itself, a round that does not
// close, a control drawn the same with and without focus. `reached` lists the controls in order.
QStringList TabRound(QWidget* window, QStringList* reached) {
    QStringList faults;
    QList<QWidget*> seen;
    for (int step = 0; step < 100; ++step) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        if (!focused || focused->window() != window) {
            faults << QString("Tab from %1 leaves no control of the window with the focus").arg(Name(from));
            return faults;
        }
        QWidget* control = ShownControl(focused);
        if (qEnvironmentVariableIsSet("FOCUS_DEBUG"))
            for (QWidget* w = focused->nextInFocusChain(); w != focused; w = w->nextInFocusChain())
                if (w->focusPolicy() & Qt::TabFocus)
                    qInfo("  next %s visible %d enabled %d policy %d window %d", qPrintable(Name(w)), w->isVisible(),
                          w->isEnabled(), int(w->focusPolicy()), w->window() == window);
        if (!seen.isEmpty() && control == seen.last()) {
            faults << QString("%1 keeps Tab to itself").arg(Name(control));
            return faults;
        }
        if (seen.contains(control)) {
            if (control != seen.first()) faults << QString("Tab goes round from %1 without the first control").arg(Name(control));
            return faults;
        }
        seen << control;
        *reached << Name(control);
        // Drawn with the focus, then without (focus nowhere), then the focus back as Tab gave it.
        const QImage with = control->grab().toImage();
        focused->clearFocus();
        QCoreApplication::processEvents();
        const QImage without = control->grab().toImage();
        focused->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        if (QApplication::focusWidget() != focused) {
            faults << QString("%1 does not take the focus back").arg(Name(control));
            return faults;
        }
        // More than a text cursor (one pixel wide, a line high) must change.
        const qreal ratio = with.devicePixelRatio();
        const int changed = ChangedPixels(with, without);
        const int least = int(24 * ratio * ratio);
        if (changed < least)
            faults << QString("%1 looks the same with and without focus (%2 pixels differ, at least %3 needed)")
                          .arg(Name(control)).arg(changed).arg(least);
    }
    faults << "Tab never comes back to the first control";
    return faults;
}

}  // namespace

class FocusTest : public QObject {
    Q_OBJECT
private:
    UiPackage package_;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(package_.Open(TAVELIN_UIRES_DIR, &error), qPrintable(error));
        OverrideApplicationDirectory(QFileInfo(QStringLiteral(TAVELIN_UIRES_DIR)).path());
    }

    void mainWindowShowsWhereTheFocusIs() {
        QTemporaryDir home, runtime;
        qputenv("TAVELIN_HOME", home.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        StartupOptions options;
        options.platform = MakePlatform("sim-wired");
        auto startup = test::StartProgram(std::move(options));
        QVERIFY(startup);
        QWidget* window = startup->mainWindow()->Window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QStringList reached;
        const QStringList faults = TabRound(window, &reached);
        qInfo("Tab reaches: %s", qPrintable(reached.join(", ")));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // The panels' lists, sliders and the restore button at least.
        QVERIFY2(reached.size() >= 5, qPrintable(reached.join(", ")));
    }

    void macroWindowShowsWhereTheFocusIsOnEveryTab() {
        // With catalogues, so that the function key and combination lists take part.
        qApp->setStyleSheet(package_.StyleSheet());
        QTemporaryDir dir;
        ManualClock clock(1000);
        ProgramState state(dir.path().toStdString(), clock);
        QVERIFY(state.config.Load(std::filesystem::path(TAVELIN_SOURCE_DIR) / "data" / "config.xml"));
        MacroStore& store = state.macros;
        store.path = dir.filePath("macro.xml").toStdString();
        store.groups.push_back({"Group 1", {}});
        store.groups.back().AppendItem(0x00070004, 1, 10, "A");
        store.groups.back().AppendItem(0x00070004, 0, 10, "A");
        store.group = 0;
        store.mode = 1;
        auto driver = std::make_shared<SimVhidflt>();
        FilterMonitor monitor(*driver, clock);
        QVERIFY(monitor.channel().OpenChannel());
        const std::map<int32_t, std::wstring> keys{{4, L"A"}};
        MacroRecordDlg dlg(monitor, state, keys, package_, nullptr);
        dlg.show();
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto* tabs = dlg.findChild<QTabWidget*>("tab_macro_mode_selection");
        QVERIFY(tabs);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            QStringList reached;
            const QStringList faults = TabRound(&dlg, &reached);
            qInfo("tab %d: Tab reaches: %s", tab, qPrintable(reached.join(", ")));
            QVERIFY2(faults.isEmpty(), qPrintable(QString("tab %1:\n").arg(tab) + faults.join('\n')));
            // The tabs, the tab's own controls, Remove assignment, Cancel and OK.
            QVERIFY2(reached.size() >= (tab == 1 ? 4 : 5), qPrintable(reached.join(", ")));
        }
        qApp->setStyleSheet({});
    }
};

QTEST_MAIN(FocusTest)
#include "focus_test.moc"
