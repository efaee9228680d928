// Every window of the program fits the screen's available area: down to 1366x768 and 1280x720
// logical pixels it shows its whole content without scrolling; on anything smaller it stays
// inside the area and scrolls inside, with its title bar and its OK and Cancel always in view.
// In both languages, the macro window on each of its tabs.
#include <functional>

#include <QAbstractButton>
#include <QScopeGuard>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/macro_record_dlg.h"
#include "app/startup.h"
#include "gui/gui_test_support.h"
#include "platform/select/platform_select.h"

using namespace tavelin;
using namespace tavelin::app;

namespace {

QString Describe(const QWidget* window, const QRect& area) {
    return QString("%1 at %2,%3 %4x%5 in %6,%7 %8x%9")
        .arg(window->objectName())
        .arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())
        .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
}

bool Scrolls(const QWidget* window) {
    const auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("content_scroll"));
    if (qEnvironmentVariableIsSet("FIT_DEBUG") && scroll)
        qWarning("viewport %dx%d content hint %dx%d h %d v %d", scroll->viewport()->width(), scroll->viewport()->height(),
                 scroll->widget()->sizeHint().width(), scroll->widget()->sizeHint().height(),
                 scroll->horizontalScrollBar()->isVisible(), scroll->verticalScrollBar()->isVisible());
    return scroll && (scroll->horizontalScrollBar()->isVisible() || scroll->verticalScrollBar()->isVisible());
}

// Whether `button` is shown whole inside `window` and not hidden behind the scrolled content.
bool InView(const QWidget* window, const QWidget* button) {
    if (!button || !button->isVisible()) return false;
    const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
    return window->rect().contains(inWindow) && button->visibleRegion().boundingRect().size() == button->size();
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { OverrideApplicationDirectory(QFileInfo(QStringLiteral(TAVELIN_UIRES_DIR)).path()); }

    // The screen is the offscreen platform's, sized by the test's run (tests/gui/CMakeLists.txt).
    void everyWindowFitsTheAvailableArea_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::newRow("en") << QByteArray("en");
        QTest::newRow("cn") << QByteArray("cn");
    }
    void everyWindowFitsTheAvailableArea() {
        QFETCH(QByteArray, language);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Down to 1280x720 logical pixels the whole content shows without scrolling.
        const bool roomy = area.width() >= 1280 && area.height() >= 720;
        qInfo("available area %dx%d at %d,%d", area.width(), area.height(), area.x(), area.y());
        QTemporaryDir home, runtime;
        qputenv("TAVELIN_HOME", home.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QVERIFY(test::WriteTextFile(home.filePath("config.xml"), "<local language=\"" + language + "\" />\n"));
        StartupOptions options;
        options.platform = MakePlatform("sim-wired");
        auto startup = test::StartProgram(std::move(options));
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        QWidget* window = main->Window();
        window->setObjectName("main window");
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The window settles once control is back in the event loop.
        if (roomy) QTRY_VERIFY2(!Scrolls(window), qPrintable(Describe(window, area) + " scrolls"));
        QVERIFY2(area.contains(window->geometry()), qPrintable(Describe(window, area)));

        // The key's window, on each tab.
        CoordButtonItem key;
        QVERIFY(main->keyboardPicture()->GetItem(4, &key));
        bool checked = false;
        connect(main, &CMainDlg::MacroWindowOpened, this, [&](QDialog* dialog) {
            QTimer::singleShot(0, dialog, [&, dialog] {
                auto done = qScopeGuard([dialog] { dialog->reject(); });
                dialog->setObjectName("macro window");
                auto* tabs = dialog->findChild<QTabWidget*>("tab_macro_mode_selection");
                QVERIFY(tabs);
                for (int tab = 0; tab < tabs->count(); ++tab) {
                    tabs->setCurrentIndex(tab);
                    QCoreApplication::processEvents();
                    const QString where = Describe(dialog, area) + QString(" tab %1").arg(tab);
                    QTRY_VERIFY2(area.contains(dialog->geometry()), qPrintable(where));
                    if (roomy) QTRY_VERIFY2(!Scrolls(dialog), qPrintable(where + " scrolls"));
                    for (const char* button : {"btnOK", "btn_cancel", "btnCancel"})
                        QVERIFY2(InView(dialog, dialog->findChild<QWidget*>(button)), qPrintable(where + " hides " + button));
                }
                checked = true;
            });
        });
        const QPoint centre((key.rect.left + key.rect.right) / 2, (key.rect.top + key.rect.bottom) / 2);
        QTest::mouseClick(main->keyboardPicture(), Qt::LeftButton, {}, centre);
        main->disconnect(this);
        QVERIFY(checked);
    }
};

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
