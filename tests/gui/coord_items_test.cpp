// The coordinates file rules and the key-list operations of the keyboard picture, without widgets.
#include <QTest>

#include "app/coord_items.h"

using namespace tavelin::app;

// Each slot calls the coordinate functions directly on strings and vectors, so no application
// object or window is needed, and QTEST_APPLESS_MAIN below starts the test without one.
class CoordItemsTest : public QObject {
    Q_OBJECT
private slots:
    // The expected value is ARGB with alpha in the top byte. Six digits or fewer get alpha FF, so
    // "FF" reads as the number 0xFF and gives 0xFF0000FF. Eight digits are read as RRGGBBAA and
    // the last byte moves to the top: "#11223380" gives 0x80112233.
    void colorParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<uint>("argb");
        QTest::newRow("spaces and hash removed") << "#FF 00 00" << true << 0xFFFF0000u;
        QTest::newRow("lower case") << "00ff7f" << true << 0xFF00FF7Fu;
        QTest::newRow("0x prefix") << "0x0000FF" << true << 0xFF0000FFu;
        QTest::newRow("short number") << "FF" << true << 0xFF0000FFu;
        // Reading stops at the first non-hex character, so "12zz" keeps 0x12 and gets alpha FF,
        // giving 0xFF000012.
        QTest::newRow("stops at non-hex") << "12zz" << true << 0xFF000012u;
        QTest::newRow("with alpha") << "#11223380" << true << 0x80112233u;
        // Once the hash and spaces are dropped, no hex digit is left, so no colour comes back at
        // all, not 0.
        QTest::newRow("no digit") << "# zz" << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
    }
    void colorParsing() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(uint, argb);
        // ParseKeyColor returns an optional, so the value is compared only in rows where one is
        // expected.
        const auto color = ParseKeyColor(text.toStdString());
        QCOMPARE(color.has_value(), valid);
        if (valid) QCOMPARE(*color, argb);
    }

    // The text is left,top,width,height, and the expected list is left,top,right,bottom, so right
    // = left + width and bottom = top + height. For example, "10,20,30,40" gives 10,20,40,60.
    void rectParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("ltrb");
        QTest::newRow("plain") << "10,20,30,40" << QList<int>{10, 20, 40, 60};
        // Spaces inside a number are dropped before it is read, so " 1 0" is 10. That gives left
        // 10, top 2, right 10+3 = 13 and bottom 2+4 = 6.
        QTest::newRow("spaces removed") << " 1 0, 2 ,3, 4 " << QList<int>{10, 2, 13, 6};
        QTest::newRow("missing numbers stay 0") << "5,6" << QList<int>{5, 6, 5, 6};
        // "x" reads as 0 while the later fields still count: right 0+7 = 7, bottom 6+8 = 14.
        QTest::newRow("unreadable number stays 0") << "x,6,7,8" << QList<int>{0, 6, 7, 14};
        QTest::newRow("empty") << "" << QList<int>{0, 0, 0, 0};
    }
    void rectParsing() {
        QFETCH(QString, text);
        QFETCH(QList<int>, ltrb);
        const CoordRect r = ParseKeyRect(text.toStdString());
        QCOMPARE((QList<int>{r.left, r.top, r.right, r.bottom}), ltrb);
    }

    // Exactly one slash joins the directory and the name, whether or not the name starts with a
    // slash or backslash. Every backslash in the name becomes a slash.
    void pathJoining_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("separator added") << "kb.xml" << "/opt/app/kb.xml";
        QTest::newRow("leading slash kept") << "/kb.xml" << "/opt/app/kb.xml";
        QTest::newRow("leading backslash kept") << "\\kb.xml" << "/opt/app/kb.xml";
        QTest::newRow("backslashes become slashes") << "uires\\keyboard\\kb.xml" << "/opt/app/uires/keyboard/kb.xml";
    }
    void pathJoining() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(QString::fromStdString(JoinCoordinatesPath("/opt/app", name.toStdString())), path);
    }

    // The element name does not matter (key, anything and k each give an item), attribute names
    // match in any case, and the XML comment gives no item. A missing ID or VA reads as -1, and an
    // unreadable colour falls back to kDefaultKeyColor.
    void fileReading() {
        const char* xml = R"(<?xml version="1.0"?>
<positions>
  <key ID="4" VA="7" Name="A" RECT="0,0,10,10" Color="#00FF00"/>
  <!-- a comment is not a key -->
  <anything rect="10,0,10,10" color="nothing hex"/>
  <k id="x5" va="7" name="B" rect="20,0,10,10"/>
</positions>)";
        std::string error;
        const auto items = ParseCoordinates(xml, &error);
        QCOMPARE(items.size(), size_t(3));
        QCOMPARE(items[0].id, 4);
        QCOMPARE(items[0].va, 7);
        QCOMPARE(items[0].name, std::string("A"));
        QCOMPARE(items[0].color, 0xFF00FF00u);
        QCOMPARE(items[1].id, -1);
        QCOMPARE(items[1].va, -1);
        QCOMPARE(items[1].color, kDefaultKeyColor);
        // RECT is left,top,width,height here as well: "10,0,10,10" becomes right 20, bottom 10.
        QCOMPARE(items[1].rect, (CoordRect{10, 0, 20, 10}));
        QCOMPARE(items[2].id, 0);  // a decimal read stops at the first non-digit
        QCOMPARE(items[2].color, kDefaultKeyColor);
        // Truncated XML yields no items at all, not the ones read before the break, and it fills
        // the error text.
        QVERIFY(ParseCoordinates("<positions><key id=", &error).empty());
        QVERIFY(!error.empty());
        // A file that cannot be opened gives an empty list, the same as a file with no keys.
        QVERIFY(LoadCoordinatesFile("/nonexistent/keys.xml").empty());
    }

    // A rectangle holds its left and top edges but not its right and bottom ones. Where rectangles
    // overlap, HitTest returns the earliest item in the list, so (7,7) hits item 0 although item 1
    // contains it too.
    void hitTest() {
        std::vector<CoordButtonItem> items(3);
        items[0].rect = {0, 0, 10, 10};
        items[1].rect = {5, 5, 15, 15};  // overlaps the first
        items[2].rect = {20, 20, 20, 20};  // empty: never hit
        QCOMPARE(HitTest(items, 7, 7), 0);
        QCOMPARE(HitTest(items, 0, 0), 0);
        QCOMPARE(HitTest(items, 10, 5), 1);  // right edge of the first is outside it
        QCOMPARE(HitTest(items, 14, 14), 1);
        // 15 is item 1's right edge, so this point lies outside it. Nothing else covers it, so the
        // result is -1.
        QCOMPARE(HitTest(items, 15, 14), -1);
        QCOMPARE(HitTest(items, 14, 15), -1);
        QCOMPARE(HitTest(items, 20, 20), -1);

        // UpdateHover sets hover on every item containing the point and returns the last such
        // index. HitTest, by contrast, returns the first.
        QCOMPARE(UpdateHover(items, 7, 7), 1);  // both hovered, the later one wins the tooltip
        QVERIFY(items[0].hover && items[1].hover && !items[2].hover);
        // A point outside every item clears hover on all of them and returns -1.
        QCOMPARE(UpdateHover(items, 50, 50), -1);
        QVERIFY(!items[0].hover && !items[1].hover);
    }

    // The second argument is the item index and the third is the selection mode. Mode 1 unchecks
    // all others and checks the clicked item, mode 2 toggles only the clicked item, and any other
    // mode or an index of -1 returns false and leaves every item as it was.
    void selectionModes() {
        std::vector<CoordButtonItem> items(3);
        items[0].checked = 1;
        items[1].checked = 1;
        QVERIFY(ApplySelection(items, 1, 1));  // one at a time: the clicked key ends checked
        QCOMPARE((QList<int>{items[0].checked, items[1].checked, items[2].checked}), (QList<int>{0, 1, 0}));
        QVERIFY(ApplySelection(items, 1, 2));  // any number: toggles
        QCOMPARE(items[1].checked, 0);
        QVERIFY(ApplySelection(items, 2, 2));
        QCOMPARE(items[2].checked, 1);
        QVERIFY(!ApplySelection(items, 0, 0));  // other modes change nothing
        QCOMPARE(items[0].checked, 0);
        QVERIFY(!ApplySelection(items, -1, 1));
    }

    // These calls address items by their id field, not by position. With duplicate ids only the
    // first match changes, while kAllItems reaches every item. An unknown id returns false, or
    // nullptr from FindItem.
    void operationsByKeyId() {
        std::vector<CoordButtonItem> items(3);
        items[0].id = 4;
        items[1].id = 4;  // a duplicate: only the first is addressed
        items[2].id = 5;
        items[2].name = "B";
        QVERIFY(SetItemTip(items, "macro", 4));
        QCOMPARE(items[0].tip, std::string("macro"));
        QVERIFY(items[1].tip.empty());
        // Item 2 has no tip, so its tooltip falls back to its name.
        QCOMPARE(ItemToolTip(items[2]), std::string("B"));
        QVERIFY(SetItemChecked(items, kAllItems, 1));
        QVERIFY(items[0].checked && items[1].checked && items[2].checked);
        QVERIFY(ToggleItem(items, 5));
        QCOMPARE(items[2].checked, 0);
        QVERIFY(!ToggleItem(items, 99));
        QVERIFY(!SetItemChecked(items, 99, 1));
        QVERIFY(FindItem(items, 99) == nullptr);
        QCOMPARE(FindItem(items, 4), &items[0]);
    }
};

QTEST_APPLESS_MAIN(CoordItemsTest)
#include "coord_items_test.moc"
