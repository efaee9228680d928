// The extended controls: the edit that reports Return, the animated image and tab control, and
// the shared timeline that only runs while something animates.
#include <QSignalSpy>
#include <QTest>

#include <QTabBar>

#include "app/anim_img.h"
#include "app/animation_timeline.h"
#include "app/check_box_ex.h"
#include "app/edit_ex.h"
#include "app/tab_ctrl2.h"

using namespace tavelin::app;

namespace {

// Each frame is an 8 by 8 cell laid side by side, so Strip(3) is a 24 by 8 red pixmap with a frame
// count of 3.
SkinImage Strip(int frames) {
    QPixmap pixmap(8 * frames, 8);
    pixmap.fill(Qt::red);
    return SkinImage{pixmap, frames};
}

// Steps the shared timeline by hand, which only drives animations because initTestCase switched it
// to manual ticks, so every frame count below is exact and independent of wall-clock time.
void Ticks(int n) {
    for (int i = 0; i < n; ++i) AnimationTimeline::Instance().Tick();
}

// Delivers the enter event straight to the widget at local point (1,1), so hover starts without
// moving a real mouse.
void Enter(QWidget* w) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w, &enter);
}

void Leave(QWidget* w) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

}  // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    // Must run before any test, since every test counts ticks; the timeline is one instance shared
    // by all tests, so each test relies on the previous one leaving it stopped.
    void initTestCase() { AnimationTimeline::Instance().SetManualTicks(true); }

    // Return must emit keyEnter exactly once, carrying the edit itself, and leave the typed text
    // in place.
    void editReportsReturnAndKeepsItsText() {
        SEditEx edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
        QSignalSpy spy(&edit, &SEditEx::keyEnter);
        QTest::keyClicks(&edit, "12");
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<SEditEx*>(), &edit);
        QCOMPARE(edit.text(), QString("12"));
        QTest::keyClick(&edit, Qt::Key_Enter);  // the keypad key is an ordinary key here
        QCOMPARE(spy.count(), 1);
    }

    // A left click on a disabled edit turns it back on without touching its text.
    void clickEnablesADisabledEdit() {
        QWidget window;
        auto* edit = new SEditEx(&window);
        edit->setText("10");
        edit->setGeometry(0, 0, 100, 24);
        window.resize(120, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setEnabled(false);
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(50, 12));
        QVERIFY(edit->isEnabled());
        QCOMPARE(edit->text(), QString("10"));
    }

    void animatedImagePlaysInThenOutAndTheTimelineStops() {
        SAnimImg image;
        image.SetImages(Strip(3), Strip(2));
        // The hex string parses to 20, and the comment's two ticks per frame implies 10 ms per
        // tick.
        image.setProperty("interval", "0x14");  // 20 ms: two ticks per frame
        QVERIFY(!AnimationTimeline::Instance().IsRunning());
        // Phase 1 plays the "in" strip, phase 2 the "out" strip, and phase 0 is idle; entering
        // starts the timeline at once.
        Enter(&image);
        QVERIFY(AnimationTimeline::Instance().IsRunning());
        QCOMPARE(image.Phase(), 1);
        Ticks(2);
        QCOMPARE(image.Frame(), 1);
        // The 3-frame "in" strip reaches its last frame and stops there, and with nothing left to
        // animate the timeline stops too.
        Ticks(10);  // holds the last "in" frame while the mouse stays
        QCOMPARE(image.Phase(), 1);
        QCOMPARE(image.Frame(), 2);
        QVERIFY(!AnimationTimeline::Instance().IsRunning());
        Leave(&image);
        QVERIFY(AnimationTimeline::Instance().IsRunning());
        Ticks(2);
        QCOMPARE(image.Phase(), 2);
        QCOMPARE(image.Frame(), 0);
        // The 2-frame "out" strip at two ticks per frame has finished, so the image is idle and
        // the timeline stops.
        Ticks(4);
        QCOMPARE(image.Phase(), 0);
        QVERIFY(!AnimationTimeline::Instance().IsRunning());
    }

    // Interval 100 is ten ticks per frame; autorun 3 starts phase 1 on exactly the 300th tick, as
    // the 299-then-1 split checks.
    void autorunStartsAfterItsDelayThenStepsByInterval() {
        SAnimImg image;
        image.SetImages(Strip(4), SkinImage());
        image.setProperty("interval", "100");
        image.setProperty("autorun", "3");
        QVERIFY(AnimationTimeline::Instance().IsRunning());
        Ticks(299);
        QCOMPARE(image.Phase(), 0);
        Ticks(1);
        QCOMPARE(image.Phase(), 1);
        QCOMPARE(image.Frame(), 0);
        Ticks(10);
        QCOMPARE(image.Frame(), 1);
        Ticks(10);
        QCOMPARE(image.Frame(), 2);
    }

    // Destroying an image that is still animating must remove it from the timeline, so the next
    // tick has nothing to call.
    void destroyedImageLeavesTheTimeline() {
        {
            SAnimImg image;
            image.SetImages(Strip(3), SkinImage());
            Enter(&image);
            QVERIFY(AnimationTimeline::Instance().IsRunning());
        }
        QVERIFY(!AnimationTimeline::Instance().IsRunning());
        Ticks(1);  // no dangling handler is called
    }

    // addTab drops any widget that is not an STabPage2, so the plain page becomes index 1; without
    // an interval property a frame lasts five ticks.
    void tabControlTakesOnlyItsPagesAndAnimatesTabIcons() {
        STabCtrl2 tabs;
        auto* animated = new STabPage2;
        animated->SetSkins(Strip(3), Strip(2));
        auto* plain = new STabPage2;
        tabs.addTab(animated, "Macro");
        tabs.addTab(new QWidget, "Not a page");
        tabs.addTab(plain, "Single key");
        QCOMPARE(tabs.count(), 2);
        QCOMPARE(tabs.widget(1), plain);

        emit tabs.tabItemHover(0);
        QCOMPARE(animated->Phase(), 1);
        QVERIFY(AnimationTimeline::Instance().IsRunning());
        Ticks(5);
        QCOMPARE(animated->Frame(), 1);
        Ticks(5);
        QCOMPARE(animated->Frame(), 2);
        QVERIFY(!AnimationTimeline::Instance().IsRunning());  // holding the last frame
        emit tabs.tabItemLeave(0);
        QCOMPARE(animated->Phase(), 2);
        Ticks(5);
        QCOMPARE(animated->Phase(), 0);
        QVERIFY(!AnimationTimeline::Instance().IsRunning());

        // The mouse over a tab header raises the hover and leave events.
        tabs.resize(300, 100);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        // Real mouse moves over the tab bar must raise the same hover and leave as the signals
        // emitted above; moving to tab 1 sends tab 0 into "out" and tab 1 into "in".
        QTest::mouseMove(tabs.tabBar(), tabs.tabBar()->tabRect(0).center());
        QCOMPARE(animated->Phase(), 1);
        QTest::mouseMove(tabs.tabBar(), tabs.tabBar()->tabRect(1).center());
        QCOMPARE(animated->Phase(), 2);
        QCOMPARE(plain->Phase(), 1);
        Ticks(10);

        // A page without an "in" skin goes back to its ordinary icon at the first step.
        emit tabs.tabItemHover(1);
        Ticks(5);
        QCOMPARE(plain->Phase(), 0);
        QVERIFY(!AnimationTimeline::Instance().IsRunning());
    }

    // textX 0x10 widens the hint by 16, and iconPos "4,2" adds its x offset of 4, giving plain +
    // 20; the property reads back as the same string.
    void extendedButtonsMakeRoomForIconAndOffsetAndPickTheStateFrame() {
        SCheckBoxEx box;
        box.setText("Record delays");
        const int plain = box.sizeHint().width();
        box.setProperty("textX", "0x10");
        QCOMPARE(box.sizeHint().width(), plain + 16);
        box.setProperty("iconPos", "4,2");
        QCOMPARE(box.sizeHint().width(), plain + 20);
        QCOMPARE(box.property("iconPos").toString(), QString("4,2"));

        SRadioBoxEx radio;
        // The frame index is 0 unchecked, 3 checked and 2 checked and pressed, and is clamped to
        // the last frame when the strip has fewer.
        QCOMPARE(ExtendedButtonStateIndex(radio, 4), 0);
        radio.setChecked(true);
        QCOMPARE(ExtendedButtonStateIndex(radio, 4), 3);
        radio.setDown(true);
        QCOMPARE(ExtendedButtonStateIndex(radio, 4), 2);
        QCOMPARE(ExtendedButtonStateIndex(radio, 2), 1);  // never past the last frame
    }
};

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
