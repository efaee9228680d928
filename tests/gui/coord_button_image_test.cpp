// The keyboard picture as a widget: reading its file from the application directory, clicks and
// the listener, selection modes, hover and tooltips.
#include <QTest>

#include "app/coord_button_image.h"
#include "app/ui_package.h"
#include "gui/gui_test_support.h"

using namespace tavelin::app;

namespace {

// One listener call's arguments; the unnamed unsigned argument is not kept.
struct Click {
    int id;
    QString name;
    int phase;
    int x, y;
};

// Its return value is what the picture sees: a nonzero result, as in
// listenerThatHandlesTheClickKeepsCheckedStates, leaves checked states unchanged.
class RecordingListener : public ICoordButtonClickListener {
public:
    // Phase 0 is the press and phase 1 the release, as clickReportsDownAndUpToTheListener asserts.
    int OnCoordButtonClick(int id, QString name, int phase, unsigned, int x, int y) override {
        clicks.push_back({id, name, phase, x, y});
        return result;
    }
    std::vector<Click> clicks;
    int result = 0;
};

// Keys A (0..20) and B (30..50) side by side, and C overlapping B's right half.
const QByteArray kKeys = R"(<positions>
  <key id="4" va="7" name="A" rect="0,0,20,20"/>
  <key id="5" va="7" name="B" rect="30,0,20,20"/>
  <key id="6" va="7" name="C" rect="40,0,20,20"/>
</positions>)";

}  // namespace

class CoordButtonImageTest : public QObject {
    Q_OBJECT
private:
    // Becomes the application directory for the whole test case, so the relative path
    // "keys/kb.xml" resolves to the file written into it.
    QTemporaryDir dir_;
    // Rebuilt in init and destroyed in cleanup, so checked, hover and tip state never carries from
    // one test to the next.
    std::unique_ptr<CoordButtonImage> picture_;
    RecordingListener listener_;

    // Yields false both for an unknown id and for a key that exists but is unchecked.
    bool Checked(int id) {
        CoordButtonItem item;
        return picture_->GetItem(id, &item) && item.checked;
    }

private slots:
    void initTestCase() {
        QVERIFY(tavelin::test::WriteTextFile(dir_.filePath("keys/kb.xml"), kKeys));
        OverrideApplicationDirectory(dir_.path());
    }
    void init() {
        picture_ = std::make_unique<CoordButtonImage>();
        // 80 by 30 covers every key, since C ends at x 60 and all keys end at y 20.
        picture_->resize(80, 30);
        picture_->SetCoordinatesFile("keys/kb.xml");
        picture_->show();
        QVERIFY(QTest::qWaitForWindowExposed(picture_.get()));
        // Assigning a fresh listener clears recorded clicks and sets the result back to 0.
        listener_ = RecordingListener();
    }
    void cleanup() { picture_.reset(); }

    void readsTheFileBesideTheProgram() {
        QCOMPARE(picture_->Items().size(), size_t(3));
        CoordButtonItem item;
        QVERIFY(picture_->GetItem(5, &item));
        QCOMPARE(item.name, std::string("B"));
        // Called without an output item, GetItem only reports whether the id exists.
        QVERIFY(!picture_->GetItem(99));
        CoordButtonImage missing;
        missing.SetCoordinatesFile("keys/none.xml");
        QVERIFY(missing.Items().empty());
    }

    void clickReportsDownAndUpToTheListener() {
        picture_->SetClickListener(&listener_);
        QTest::mouseClick(picture_.get(), Qt::LeftButton, {}, QPoint(5, 6));
        QCOMPARE(listener_.clicks.size(), size_t(2));
        QCOMPARE(listener_.clicks[0].phase, 0);
        QCOMPARE(listener_.clicks[1].phase, 1);
        QCOMPARE(listener_.clicks[1].id, 4);
        QCOMPARE(listener_.clicks[1].name, QString("A"));
        QCOMPARE(listener_.clicks[1].x, 5);
        QCOMPARE(listener_.clicks[1].y, 6);
        // x 25 lies in the gap between A (0 to 20) and B (30 to 50), and right clicks are ignored,
        // so neither click adds a call.
        QTest::mouseClick(picture_.get(), Qt::LeftButton, {}, QPoint(25, 5));  // between keys
        QTest::mouseClick(picture_.get(), Qt::RightButton, {}, QPoint(5, 6));
        QCOMPARE(listener_.clicks.size(), size_t(2));
    }

    void overlappingKeysGoToTheFirstListed() {
        picture_->SetClickListener(&listener_);
        // x 45 lies in both B (30 to 50) and C (40 to 60); B is listed first and wins.
        QTest::mouseClick(picture_.get(), Qt::LeftButton, {}, QPoint(45, 5));
        QCOMPARE(listener_.clicks.back().id, 5);
    }

    void pressOnOneKeyReleaseOnAnotherReportsOnlyTheDown() {
        picture_->SetClickListener(&listener_);
        QTest::mousePress(picture_.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(picture_.get(), Qt::LeftButton, {}, QPoint(32, 5));
        QCOMPARE(listener_.clicks.size(), size_t(1));
        QCOMPARE(listener_.clicks[0].phase, 0);
        // A still counts as pressed: releasing on it later reports the up.
        QTest::mouseRelease(picture_.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(listener_.clicks.back().phase, 1);
        QCOMPARE(listener_.clicks.back().id, 4);
    }

    // The type string is accepted in decimal or hex. In type 1, checking A clears B and a second
    // click keeps A; in type 2, B stays and two clicks leave A unchecked; in type 0, clicks check
    // nothing.
    void selectionModes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("aAfterSecondClick");
        QTest::addColumn<bool>("bAfterClickOnA");
        QTest::newRow("one at a time") << "1" << true << false;
        QTest::newRow("any number, hexadecimal type") << "0x2" << false << true;
        QTest::newRow("clicks do not check") << "0" << false << true;
    }
    void selectionModes() {
        QFETCH(QString, type);
        QFETCH(bool, aAfterSecondClick);
        QFETCH(bool, bAfterClickOnA);
        picture_->setProperty("type", type);
        // B starts checked so each mode's effect on other keys shows.
        picture_->SetItemChecked(5, 1);
        QTest::mouseClick(picture_.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(Checked(5), bAfterClickOnA);
        QTest::mouseClick(picture_.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(Checked(4), aAfterSecondClick);
    }

    void listenerThatHandlesTheClickKeepsCheckedStates() {
        listener_.result = 1;
        picture_->SetClickListener(&listener_);
        picture_->setProperty("type", "2");
        QTest::mouseClick(picture_.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!Checked(4));
    }

    // At x 45 both B and C are hovered, and the tip comes from C, the later key; at x 35 B has no
    // tip, so its name is shown; below y 20 nothing is hit, and a Leave clears hover and tip.
    void hoverShowsTheLaterKeysTipOrName() {
        picture_->SetItemTip("Macro: copy", 6);
        QTest::mouseMove(picture_.get(), QPoint(45, 5));
        CoordButtonItem b, c;
        QVERIFY(picture_->GetItem(5, &b) && picture_->GetItem(6, &c));
        QVERIFY(b.hover && c.hover);
        QCOMPARE(picture_->toolTip(), QString("Macro: copy"));
        QTest::mouseMove(picture_.get(), QPoint(35, 5));
        QCOMPARE(picture_->toolTip(), QString("B"));
        QTest::mouseMove(picture_.get(), QPoint(25, 25));
        QCOMPARE(picture_->toolTip(), QString());
        QTest::mouseMove(picture_.get(), QPoint(5, 5));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(picture_.get(), &leave);
        QVERIFY(picture_->GetItem(4, &b));
        QVERIFY(!b.hover);
        QCOMPARE(picture_->toolTip(), QString());
    }

    // kAllItems reaches every key for SetItemChecked and SetItemTip, while ToggleItem with a real
    // id flips only that key.
    void operationsAddressEveryKeyWithTheLargestId() {
        picture_->SetItemChecked(kAllItems, 1);
        QVERIFY(Checked(4) && Checked(5) && Checked(6));
        picture_->ToggleItem(5);
        QVERIFY(!Checked(5));
        picture_->SetItemTip("x", kAllItems);
        CoordButtonItem item;
        QVERIFY(picture_->GetItem(6, &item));
        QCOMPARE(item.tip, std::string("x"));
    }
};

QTEST_MAIN(CoordButtonImageTest)
#include "coord_button_image_test.moc"
