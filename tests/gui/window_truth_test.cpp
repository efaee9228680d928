// The program's windows tell the truth, checked on the running program on the sim world and
// against the files on disk and what the keyboard and the capture driver received: the key's
// window opens on what the key does now; deleting a macro group asks, names the keys that play it
// and leaves screen, disk and driver agreeing; a keyboard pulled out during a recording keeps what
// was recorded; the lighting panel shows what is stored and what was sent, across a restart and a
// factory restore; and a save that fails reaches the user once, naming the file and the reason.
#include <functional>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/macro_record_dlg.h"
#include "app/message_boxes.h"
#include "app/startup.h"
#include "gui/gui_test_support.h"
#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "platform/select/platform_select.h"
#include "platform/sim/sim_driver_package.h"
#include "platform/sim/sim_vhidflt.h"
#include "platform/sim/sim_world.h"
#include "settings/lighting_profiles.h"

using namespace tavelin;
using namespace tavelin::app;

namespace {

constexpr int kIdA = 4, kIdB = 5, kIdC = 6, kIdF2 = 59;

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every box shown, with its caption and text; questions answered with `answer`.
class RecordingBoxes final : public IMessageBoxes {
public:
    struct Box {
        QString caption, text;
        bool question;
    };
    MessageBoxAnswer Show(QWidget*, const QString& caption, const QString& text, MessageBoxButtons buttons) override {
        shown.push_back({caption, text, buttons == MessageBoxButtons::OkCancel});
        return buttons == MessageBoxButtons::OkCancel ? answer : MessageBoxAnswer::Ok;
    }
    std::vector<Box> shown;
    MessageBoxAnswer answer = MessageBoxAnswer::Ok;
};

QPoint Centre(const CoordButtonItem& item) {
    return QPoint((item.rect.left + item.rect.right) / 2, (item.rect.top + item.rect.bottom) / 2);
}

template <class T>
T* Find(QWidget* window, const char* name) {
    T* control = window->findChild<T*>(QString::fromLatin1(name));
    if (!control) qWarning("no control %s", name);
    return control;
}

int SelectedGroupRow(QWidget* window) {
    auto* list = Find<QListView>(window, "macro_group");
    const QModelIndexList rows = list->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

}  // namespace

class WindowTruthTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QTemporaryDir> runtime_;
    RecordingBoxes boxes_;
    std::shared_ptr<SimPlatform> platform_;

    QString Home(const char* file) const { return home_->filePath(QString::fromLatin1(file)); }

    // The shipped configuration (its catalogues) in the interface language `language`.
    void WriteConfig(const char* language = "en") {
        QByteArray config = ReadFile(QStringLiteral(TAVELIN_SOURCE_DIR "/data/config.xml"));
        config.replace("<local language=\"en\"/>", QByteArray("<local language=\"") + language + "\"/>");
        QVERIFY(test::WriteTextFile(Home("config.xml"), config));
    }

    std::unique_ptr<Startup> Start() {
        if (!platform_) platform_ = MakeSimPlatform("sim-wired");
        StartupOptions options;
        options.arguments = {};
        options.platform = platform_;
        options.messageBoxes = &boxes_;
        return test::StartProgram(std::move(options));
    }

    // Clicks key `id` on the picture and runs `act` on its window once it is open; returns when
    // the window has closed.
    void OnKeyWindow(Startup& startup, int id, const std::function<void(QDialog*)>& act) {
        CMainDlg* main = startup.mainWindow();
        CoordButtonItem key;
        QVERIFY2(main->keyboardPicture()->GetItem(id, &key), qPrintable(QString::number(id)));
        bool ran = false;
        connect(main, &CMainDlg::MacroWindowOpened, this, [&](QDialog* window) {
            QTimer::singleShot(0, window, [&, window] {
                ran = true;
                act(window);
                // A check that failed inside leaves the window open: it closes all the same.
                if (window->isVisible()) window->reject();
            });
        });
        QTest::mouseClick(main->keyboardPicture(), Qt::LeftButton, {}, Centre(key));
        main->disconnect(this);
        QVERIFY(ran);
        QVERIFY(main->macroWindow() == nullptr);
    }

    void Seed(const std::vector<KeyAssignment>& assignments, const std::vector<MacroGroup>& groups) {
        AssignmentStore seed;
        seed.Load(Home("record.xml").toStdString());
        for (const KeyAssignment& a : assignments) seed.Put(a);
        QVERIFY(seed.Save());
        MacroStore library;
        library.path = Home("macro.xml").toStdString();
        library.groups = groups;
        // The window's last state points elsewhere: a combination and key B, as a window used
        // for another key leaves it.
        library.type = 3;
        library.function = 0;
        library.media = 0;
        library.skcode = 0x00070005;
        library.repeat = 9;
        QVERIFY(library.Save());
    }

    static MacroGroup Group(const char* name) {
        MacroGroup g{name, {}};
        g.AppendItem(0x00070004, 1, 10, "A");
        g.AppendItem(0x00070004, 0, 0, "A");
        return g;
    }

private slots:
    void initTestCase() { OverrideApplicationDirectory(QFileInfo(QStringLiteral(TAVELIN_UIRES_DIR)).path()); }

    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        runtime_ = std::make_unique<QTemporaryDir>();
        qputenv("TAVELIN_HOME", home_->path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime_->path().toUtf8());
        boxes_ = RecordingBoxes();
        platform_.reset();
        WriteConfig();
    }

    // Item: the key's window opens on the key's current assignment, that assignment's values on
    // its tab, every other tab empty, and names the key and what it does now.
    void keyWindowOpensOnWhatTheKeyDoesNow_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("line");
        QTest::newRow("unassigned") << kIdC << 0 << "C now: not assigned (sends its own key)";
        QTest::newRow("macro") << kIdA << 0 << "A now: macro \"Group 2\"";
        QTest::newRow("single key") << kIdB << 1 << "B now: Z";
        QTest::newRow("function key") << kIdF2 << 2 << "F2 now: Volume up";
    }
    void keyWindowOpensOnWhatTheKeyDoesNow() {
        QFETCH(int, id);
        QFETCH(int, tab);
        QFETCH(QString, line);
        Seed({{0x00070004, 0, 3, 5, "A", "Group 2", Group("Group 2").items},
              {0x00070005, 1, 1, 1, "B", "Z", {{0x0007001D, 0, 0, ""}}},
              {0x0007003B, 2, 1, 1, "F2", "Volume up", {{0x000C00E9, 0, 0, ""}}}},
             {Group("Group 1"), Group("Group 2")});
        auto startup = Start();
        QVERIFY(startup);
        OnKeyWindow(*startup, id, [&](QDialog* window) {
            QCOMPARE(Find<QLabel>(window, "text_recording_keys")->text(), line);
            QCOMPARE(Find<QTabWidget>(window, "tab_macro_mode_selection")->currentIndex(), tab);
            // The macro tab: the key's group, play kind and repeat count; nothing otherwise.
            QCOMPARE(SelectedGroupRow(window), tab == 0 && id == kIdA ? 1 : -1);
            auto* play = Find<QComboBox>(window, "macro_play_mode");
            QCOMPARE(play->currentData().toInt(), id == kIdA ? 3 : 2);
            QCOMPARE(Find<QSpinBox>(window, "edit_macro_repeat_times")->value(), id == kIdA ? 5 : 1);
            // The single-key tab: the key's target, or nothing.
            QCOMPARE(Find<QLabel>(window, "edit_single_key")->text(), id == kIdB ? QString("Z") : QString());
            // The catalogues: the key's function key, no combination (none of these keys has one).
            auto* functions = Find<QComboBox>(window, "cmb_media_keys");
            QCOMPARE(functions->currentIndex() >= 0 ? functions->currentText() : QString(),
                     id == kIdF2 ? QString("Volume up") : QString());
            QCOMPARE(Find<QComboBox>(window, "cmb_function_keys")->currentIndex(), -1);
            Find<QAbstractButton>(window, "btn_cancel")->click();
        });
        // Cancel changed nothing the key does.
        KeyAssignment after;
        if (id != kIdC) QVERIFY(startup->state().assignments.Find(id == kIdF2 ? 0x0007003B : 0x00070000 | id, after));
    }

    // An unassigned key's window offers nothing OK could assign: OK says what is missing and stays.
    void unassignedKeysOkAssignsNothing() {
        Seed({}, {Group("Group 1")});
        auto startup = Start();
        QVERIFY(startup);
        OnKeyWindow(*startup, kIdC, [&](QDialog* window) {
            Find<QAbstractButton>(window, "btnOK")->click();
            QVERIFY(window->isVisible());
            QVERIFY(!Find<QLabel>(window, "text_missing")->text().isEmpty());
            Find<QAbstractButton>(window, "btn_cancel")->click();
        });
        QCOMPARE(startup->state().assignments.Count(), size_t(0));
        QVERIFY(!ReadFile(Home("record.xml")).contains("<record"));
    }

    // A recording into a new, empty group: OK first says the group is empty; once keys come in the
    // line is gone, the keys are listed, and neither the window nor what its content needs grows
    // (the recording mark and "Stop record" had room from the start).
    void recordingClearsTheEmptyGroupLineAndKeepsTheWindowsSize() {
        Seed({}, {Group("Group 1")});
        auto startup = Start();
        QVERIFY(startup);
        SimVhidflt& filter = *platform_->simDriver->filter;
        OnKeyWindow(*startup, kIdC, [&](QDialog* window) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCoreApplication::processEvents();  // the window's fit once shown
            // What the content asks for: more would scroll (or widen) the window.
            auto* content = Find<QScrollArea>(window, "content_scroll")->widget();
            auto needs = [content] {
                content->layout()->activate();
                return content->sizeHint();
            };
            Find<QAbstractButton>(window, "groupAdd")->click();
            Find<QAbstractButton>(window, "btnOK")->click();
            auto* line = Find<QLabel>(window, "text_missing");
            QVERIFY2(line->text().contains("empty"), qPrintable(line->text()));
            const QSize size = window->size();
            const QSize contentNeeds = needs();
            Find<QAbstractButton>(window, "chk_macro_record")->click();
            QVERIFY(Find<QLabel>(window, "text_recording")->isVisible());
            for (const auto& [usage, pressed] : {std::pair{0x0B, true}, {0x0B, false}}) {
                QVERIFY(filter.AwaitPendingReads(1));
                filter.PushKey({0x07, uint16_t(usage), pressed});
                QVERIFY(filter.AwaitPendingReads(1));
                QCoreApplication::sendPostedEvents(window, CapturedKeyEvent::kType);
            }
            QCoreApplication::processEvents();
            QCOMPARE(Find<QTableView>(window, "key_info")->model()->rowCount(), 2);
            QCOMPARE(line->text(), QString());
            QCOMPARE(window->size(), size);
            QCOMPARE(needs(), contentNeeds);
            Find<QAbstractButton>(window, "btn_cancel")->click();
        });
    }

    // Item: deleting a group asks first and names the keys that play it; Cancel in the window
    // brings everything back; leaving it otherwise unassigns those keys on screen, disk and driver.
    void deletingAGroupAsksAndKeepsScreenDiskAndDriverAgreeing() {
        Seed({{0x00070004, 0, 2, 1, "A", "Group 1", Group("Group 1").items},
              {0x00070005, 0, 2, 1, "B", "Group 1", Group("Group 1").items}},
             {Group("Group 1"), Group("Group 2")});
        auto startup = Start();
        QVERIFY(startup);
        SimVhidflt& filter = *platform_->simDriver->filter;
        // The library part of macro.xml (the window's own last state before it).
        auto Library = [&] { const QByteArray bytes = ReadFile(Home("macro.xml")); return bytes.mid(bytes.indexOf("<macro>")); };
        const QByteArray library = Library();
        const QByteArray records = ReadFile(Home("record.xml"));
        QCOMPARE(filter.HeldKeys().size(), size_t(2));

        // Refused, then confirmed and cancelled with the window: nothing changed.
        OnKeyWindow(*startup, kIdC, [&](QDialog* window) {
            auto* list = Find<QListView>(window, "macro_group");
            list->setCurrentIndex(list->model()->index(0, 0));
            boxes_.answer = MessageBoxAnswer::Cancel;
            Find<QAbstractButton>(window, "groupDel")->click();
            QCOMPARE(list->model()->rowCount(), 2);
            boxes_.answer = MessageBoxAnswer::Ok;
            Find<QAbstractButton>(window, "groupDel")->click();
            QCOMPARE(list->model()->rowCount(), 1);
            Find<QAbstractButton>(window, "btn_cancel")->click();
        });
        QCOMPARE(boxes_.shown.size(), size_t(2));
        for (const auto& box : boxes_.shown) {
            QVERIFY(box.question);
            QVERIFY2(box.text.contains("\"Group 1\"") && box.text.contains("A, B") && box.text.contains("own key"),
                     qPrintable(box.text));
        }
        QCOMPARE(Library(), library);
        QCOMPARE(ReadFile(Home("record.xml")), records);
        QCOMPARE(filter.HeldKeys().size(), size_t(2));

        // Confirmed and the window left with "Remove assignment" (for C): A and B go back to their
        // own keys everywhere, and the library lacks the group.
        OnKeyWindow(*startup, kIdC, [&](QDialog* window) {
            auto* list = Find<QListView>(window, "macro_group");
            list->setCurrentIndex(list->model()->index(0, 0));
            Find<QAbstractButton>(window, "groupDel")->click();
            Find<QAbstractButton>(window, "btnDelete")->click();
        });
        CoordButtonItem a, b;
        QVERIFY(startup->mainWindow()->keyboardPicture()->GetItem(kIdA, &a));
        QVERIFY(startup->mainWindow()->keyboardPicture()->GetItem(kIdB, &b));
        QCOMPARE(a.checked, 0);
        QCOMPARE(b.checked, 0);
        QVERIFY(!ReadFile(Home("record.xml")).contains("<record"));
        QVERIFY(!ReadFile(Home("macro.xml")).contains("Group 1"));
        QVERIFY(ReadFile(Home("macro.xml")).contains("Group 2"));
        QVERIFY(filter.HeldKeys().empty());
    }

    // Item: the keyboard pulled out during a recording: the window closes, what was recorded is
    // in the group on disk.
    void unpluggingDuringARecordingKeepsWhatWasRecorded() {
        Seed({}, {});
        auto startup = Start();
        QVERIFY(startup);
        SimVhidflt& filter = *platform_->simDriver->filter;
        OnKeyWindow(*startup, kIdC, [&](QDialog* window) {
            Find<QAbstractButton>(window, "groupAdd")->click();
            Find<QCheckBox>(window, "chk_macro_record")->click();
            for (bool pressed : {true, false, true}) {
                QVERIFY(filter.AwaitPendingReads(1));
                filter.PushKey({0x07, 0x05, pressed});
                QVERIFY(filter.AwaitPendingReads(1));
                QCoreApplication::sendPostedEvents(window, CapturedKeyEvent::kType);
            }
            platform_->simWorld->RemoveDevice(platform_->simWorld->wiredKeyboard);
            QTRY_VERIFY(!window->isVisible());
        });
        QVERIFY(startup->mainWindow()->IsDisconnected());
        MacroStore stored;
        QVERIFY(stored.Load(Home("macro.xml").toStdString()));
        QCOMPARE(stored.GroupCount(), 1);
        // B down, up, down, and the release of the key still down when the recording ended.
        QCOMPARE(stored.groups[0].ItemCount(), 4);
        QCOMPARE(stored.groups[0].items.back().state, 0u);
    }

    // Item: the lighting panel shows what is stored and what the keyboard received.
    void lightingPanelShowsWhatIsStoredAndSent() {
        auto startup = Start();
        QVERIFY(startup);
        auto keyboard = platform_->simWorld->wiredKeyboard;
        QWidget* window = startup->mainWindow()->Window();
        auto* effects = Find<QComboBox>(window, "cbx_color_effect");
        auto* speed = Find<QSlider>(window, "bar_general_speed_1");
        // First start: nothing sent, and the list says so.
        QCOMPARE(effects->currentIndex(), -1);
        QCOMPARE(effects->placeholderText(), QString("Keyboard's own setting"));
        QCOMPARE(keyboard->Lighting().effectCode, -1);
        // The side mode shown is the one the keyboard has.
        QCOMPARE(keyboard->Lighting().sideMode, Find<QComboBox>(window, "cbx_side_color_effect")->currentIndex());

        effects->setCurrentIndex(3);
        speed->setValue(4);
        effects->setCurrentIndex(5);  // the slider keeps its place: effect 5 takes speed 4
        QCOMPARE(keyboard->Lighting().effectCode, 6);
        QCOMPARE(keyboard->Lighting().speed, 4);
        EffectProfile stored;
        QVERIFY(stored.LoadFromBytes(ReadFile(Home("ledeffect.xml")).toStdString()));
        QCOMPARE(stored.Current(), 5);
        QCOMPARE(int(stored.effects[5].speed), 4);

        // Restart (the keyboard plugged into a fresh world): the panel shows it and the keyboard has it.
        startup.reset();
        platform_.reset();
        startup = Start();
        keyboard = platform_->simWorld->wiredKeyboard;
        QVERIFY(startup);
        window = startup->mainWindow()->Window();
        QCOMPARE(Find<QComboBox>(window, "cbx_color_effect")->currentIndex(), 5);
        QCOMPARE(Find<QSlider>(window, "bar_general_speed_1")->value(), 4);
        QCOMPARE(keyboard->Lighting().effectCode, 6);
        QCOMPARE(keyboard->Lighting().speed, 4);
        QVERIFY(stored.LoadFromBytes(ReadFile(Home("ledeffect.xml")).toStdString()));
        QCOMPARE(int(stored.effects[5].speed), 4);

        // After a factory restore the list shows what the file says: no effect sent.
        Find<QPushButton>(window, "btn_restore_factory")->click();
        QCOMPARE(Find<QComboBox>(window, "cbx_color_effect")->currentIndex(), -1);
        QVERIFY(stored.LoadFromBytes(ReadFile(Home("ledeffect.xml")).toStdString()));
        QCOMPARE(stored.Current(), EffectProfile::kCount);
        QCOMPARE(keyboard->Lighting().restores, 1);
    }

    // Item: a save that fails reaches the user once, with the file and the reason, in the
    // interface's language; a factory restore that cannot write says so.
    void failedSavesReachTheUserOnce_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("reason");
        QTest::newRow("en") << "en" << "Settings not saved" << "not a regular file";
        QTest::newRow("cn") << "cn" << QString::fromUtf8("设置未保存") << QString::fromUtf8("不是普通文件");
    }
    void failedSavesReachTheUserOnce() {
        QFETCH(QString, language);
        QFETCH(QString, caption);
        QFETCH(QString, reason);
        WriteConfig(language.toLatin1().constData());
        auto startup = Start();
        QVERIFY(startup);
        QWidget* window = startup->mainWindow()->Window();
        const size_t before = boxes_.shown.size();
        // A folder where each file should be: no save can replace it, whoever runs the test.
        for (const char* file : {"ledeffect.xml", "macro.xml", "record.xml"}) {
            QVERIFY(QFile::remove(Home(file)) || !QFile::exists(Home(file)));
            QVERIFY(QDir().mkpath(Home(file)));
        }
        auto expectOneBox = [&](const char* file) {
            QTRY_COMPARE(boxes_.shown.size(), before + 1);
            const auto& box = boxes_.shown.back();
            QCOMPARE(box.caption, caption);
            QVERIFY2(box.text.contains(Home(file)) && box.text.contains(reason), qPrintable(box.text));
            QVERIFY2(!box.text.contains(".tmp"), qPrintable(box.text));
            QTest::qWait(0);
            QCOMPARE(boxes_.shown.size(), before + 1);
            boxes_.shown.pop_back();
        };
        // The lighting list saves twice for one choice today: one box.
        Find<QComboBox>(window, "cbx_color_effect")->setCurrentIndex(2);
        expectOneBox("ledeffect.xml");
        Find<QSlider>(window, "bar_const_brightness_1")->setValue(1);
        expectOneBox("ledeffect.xml");
        // The macro window's new group, and an assignment made with OK.
        OnKeyWindow(*startup, kIdC, [&](QDialog* dialog) {
            Find<QAbstractButton>(dialog, "groupAdd")->click();
            QTRY_VERIFY(boxes_.shown.size() > before);
            QVERIFY2(boxes_.shown.back().text.contains(Home("macro.xml")), qPrintable(boxes_.shown.back().text));
            boxes_.shown.pop_back();
            auto* tabs = Find<QTabWidget>(dialog, "tab_macro_mode_selection");
            tabs->setCurrentIndex(2);
            Find<QComboBox>(dialog, "cmb_media_keys")->setCurrentIndex(0);
            QTest::qWait(0);
            boxes_.shown.resize(before);
            Find<QAbstractButton>(dialog, "btnOK")->click();
        });
        QTRY_VERIFY(boxes_.shown.size() > before);
        bool namedRecord = false;
        for (size_t i = before; i < boxes_.shown.size(); ++i) namedRecord |= boxes_.shown[i].text.contains(Home("record.xml"));
        QVERIFY(namedRecord);
        boxes_.shown.resize(before);

        // The factory restore: no "restored" when the files could not be written.
        Find<QPushButton>(window, "btn_restore_factory")->click();
        QVERIFY(boxes_.shown.size() >= before + 2);
        const QString answer = boxes_.shown.back().text;
        QVERIFY2(answer.contains(Home("macro.xml")) && answer.contains(Home("record.xml")) &&
                     answer.contains(Home("ledeffect.xml")) && answer.contains(reason),
                 qPrintable(answer));
    }
};

QTEST_MAIN(WindowTruthTest)
#include "window_truth_test.moc"
