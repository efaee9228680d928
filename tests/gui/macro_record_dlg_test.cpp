// The macro window driven as a user drives it, on the simulated capture driver: opening with the
// store's edge states, recording through the driver in each delay mode, the single-key tab, the
// group and item commands, the delay boxes of the rows, the header marks, and the results.
#include <atomic>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTranslator>

#include <filesystem>

#include "support/program_channel.h"
#include "app/edit_ex.h"
#include "app/file_dialogs.h"
#include "app/message_boxes.h"
#include "app/macro_record_dlg.h"
#include "app/ui_package.h"
#include "gui_test_support.h"
#include "keyboard/key_assignment.h"
#include "macro/macro_exchange.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_vhidflt.h"
#include "settings/device_config.h"

using namespace tavelin;
using namespace tavelin::app;

namespace {

// Codes carry the usage page in the upper 16 bits and the usage in the lower 16, as Key() splits
// them; the item table shows kKeyA as "Keyboard 04|A".
constexpr uint32_t kKeyA = 0x00070004;
constexpr uint32_t kKeyB = 0x00070005;

// The main window's place on the channel: it hears what the macro window leaves over.
struct MainListener {
    // Counts every event the monitor hands to the main window. Tests expect 0 while the macro
    // window takes the events, and 1 once a key reaches the main window again.
    std::atomic<int> heard{0};
    // The arguments are ignored because only the number of calls matters to the tests.
    int32_t OnKeyEvent(uint8_t, uint16_t, bool) {
        ++heard;
        return 0;
    }
};

// Returns an empty array when the file cannot be opened. A missing file therefore fails every
// contains() check, and it equals only another empty read.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keyboard picture as the assignment logic sees it.
struct PictureView : IAssignmentView {
    // Keeps the last tip and check state set for each key id, so a test can read what
    // BuildAssignment or RemoveAssignment left on key 4.
    std::map<int32_t, std::string> tips;
    std::map<int32_t, bool> checked;
    void SetKeyTip(int32_t keyId, const std::string& tip) override { tips[keyId] = tip; }
    void SetKeyChecked(int32_t keyId, bool on) override { checked[keyId] = on; }
    // Passes text through unchanged, so expected tips such as "A : Mute" are the untranslated
    // strings.
    std::string Translate(std::string_view text) const override { return std::string(text); }
};

// Chooses `file` in every file dialog and keeps the texts of the message boxes shown.
struct AnsweringDialogs final : IFileDialogs, IMessageBoxes {
    // An empty `file` stands for a cancelled choice, because
    // importAddsBesideTheLibraryAndExportWritesItBack clears it to check that nothing happens.
    QString file;
    QStringList shown;
    QString ChooseFileToOpen(QWidget*, const QString&, const QString&) override { return file; }
    QString ChooseFileToSave(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    // Always answers Ok, so each deletion confirmation goes ahead. `shown` grows by one text per
    // box, and tests count those texts.
    MessageBoxAnswer Show(QWidget*, const QString&, const QString& text, MessageBoxButtons) override {
        shown << text;
        return MessageBoxAnswer::Ok;
    }
};

// Names come out in the groups' order, so QStringList comparisons also check the order of the
// library.
QStringList GroupNames(const std::vector<MacroGroup>& groups) {
    QStringList names;
    for (const MacroGroup& g : groups) names << QString::fromStdString(g.name);
    return names;
}

}  // namespace

class MacroRecordDlgTest : public QObject {
    Q_OBJECT
private:
    // Opened once in initTestCase and kept for every slot. Only the per-slot members are rebuilt
    // in init().
    UiPackage package_;
    std::unique_ptr<QTemporaryDir> dir_;
    // Time moves only when a test calls Advance. In real-time recording, the delay written for a
    // press is exactly the advance made before the next key.
    std::unique_ptr<ManualClock> clock_;
    // Each slot's own program state over its own folder; nothing a slot changes reaches the next.
    std::unique_ptr<ProgramState> state_;
    MacroStore* store_ = nullptr;  // the state's macro library
    std::shared_ptr<SimVhidflt> driver_;
    std::unique_ptr<FilterMonitor> monitor_;
    MainListener mainListener_;
    // Id 4 named "A". The window's text_recording_keys label shows that name whatever the store
    // holds.
    std::map<int32_t, std::wstring> keys_{{4, L"A"}};

    // init() points the store's path here, so each save the window makes lands in this slot's
    // temporary folder.
    QString MacroFile() const { return dir_->filePath("macro.xml"); }

    // A store with `groups` groups of two items each ("Group i": A down, A up).
    void FillStore(int groups) {
        for (int i = 0; i < groups; ++i) {
            store_->groups.push_back({"Group " + std::to_string(i), {}});
            store_->groups.back().AppendItem(kKeyA, 1, 10 + i, "A");
            store_->groups.back().AppendItem(kKeyA, 0, 0, "A");
        }
    }

    // `answers`, when given, answers the window's file choices and message boxes.
    std::unique_ptr<MacroRecordDlg> Open(AnsweringDialogs* answers = nullptr) {
        // With answers given, the same object serves as both the file dialogs and the message
        // boxes. Without it, the window is built with its other constructor.
        auto dlg = answers ? std::make_unique<MacroRecordDlg>(*monitor_, *state_, keys_, package_, nullptr, *answers, *answers)
                           : std::make_unique<MacroRecordDlg>(*monitor_, *state_, keys_, package_, nullptr);
        // Shown so that isVisible() checks, viewport geometry for mouse clicks and key clicks on
        // the window all work.
        dlg->show();
        return dlg;
    }

    template <class T>
    static T* Find(MacroRecordDlg& dlg, const char* name) {
        // Looks the control up by object name among all descendants. The warning names the control
        // when it is missing.
        T* control = dlg.findChild<T*>(QString::fromLatin1(name));
        if (!control) qWarning("no control %s", name);
        return control;
    }
    static void Click(MacroRecordDlg& dlg, const char* name) { Find<QAbstractButton>(dlg, name)->click(); }

    // A key event from the keyboard, through the driver and the channel's reader, handled by the
    // window. The reader is waiting with a request; once it waits again, it has handed the event on.
    void Key(MacroRecordDlg& dlg, uint32_t code, bool pressed) {
        // The reader must already be waiting with a request before the key is pushed, or the
        // driver would have no read to complete.
        QVERIFY(driver_->AwaitPendingReads(1));
        // Splits the code into page and usage. For kKeyA, 0x00070004 gives page 0x07 and usage
        // 0x0004.
        driver_->PushKey({static_cast<uint8_t>(code >> 16), static_cast<uint16_t>(code & 0xFFFF), pressed});
        // A second pending read means the reader has handed the event on and asked again, so the
        // event has been posted by now.
        QVERIFY(driver_->AwaitPendingReads(1));
        // Delivers only the posted CapturedKeyEvent for this window, so the checks that follow see
        // the recording already applied.
        QCoreApplication::sendPostedEvents(&dlg, CapturedKeyEvent::kType);
    }

    static QStringList Rows(QTableView* view) {
        QStringList rows;
        // Each row becomes its four columns joined by '|', for example "Keyboard 04|A|key
        // down|10". Whole rows can then be compared as strings.
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c) cells << view->model()->index(r, c).data().toString();
            rows << cells.join('|');
        }
        return rows;
    }

    // The control requests sent to the driver, in order, without the reader's event requests.
    std::vector<uint32_t> Controls() const {
        // The reader re-issues IOCTL_FLT_READ_EVENT after every event, so filtering it out leaves
        // only the control requests, whose order the tests check.
        std::vector<uint32_t> codes;
        for (const auto& request : driver_->Requests())
            if (request.code != IOCTL_FLT_READ_EVENT) codes.push_back(request.code);
        return codes;
    }

    // The selection as the window's group adapter reports it, with -1 when no row is selected.
    int32_t SelectedGroupRow(MacroRecordDlg& dlg) { return dlg.groupAdapter().SelectedRow(); }

private slots:
    void initTestCase() {
        QString error;
        // The error text is printed if the UI package cannot be opened, which would fail every
        // later slot.
        QVERIFY2(package_.Open(TAVELIN_UIRES_DIR, &error), qPrintable(error));
    }

    void init() {
        // Each slot gets a fresh folder, a clock set to 1000, and a state over that folder, so
        // files written by one slot never reach the next.
        dir_ = std::make_unique<QTemporaryDir>();
        clock_ = std::make_unique<ManualClock>(1000);
        state_ = std::make_unique<ProgramState>(dir_->path().toStdString(), *clock_);
        // Two function keys and two combinations. Later tests rely on this: the function list
        // holds two entries starting with "Calculator", tab 2 resolves to "Mute", and tab 3
        // resolves to "Copy".
        QVERIFY(state_->config.LoadFromBytes(
            "<funkey><k name=\"Calculator\" code=\"0xC0192\"/><k name=\"Mute\" code=\"0xC00E2\"/></funkey>"
            "<combkey><k name=\"Copy\" code=\"224:0,6:0\"/><k name=\"Paste\" code=\"224:0,25:0\"/></combkey>"));
        store_ = &state_->macros;
        store_->path = MacroFile().toStdString();
        driver_ = std::make_shared<SimVhidflt>();
        monitor_ = std::make_unique<FilterMonitor>(*driver_, *clock_);
        // Opened as the program opens it (its table sent, holding A back for the main window);
        // the window turns recording on itself.
        const HeldKey held[] = {{0x07, 0x04}};
        // The table holds A (page 0x07, usage 0x04) back for the main window.
        // theMainListenerHearsKeysAgainOnceTheWindowIsGone pushes that same key after the window
        // has gone.
        QVERIFY(test::OpenLikeTheProgram(*monitor_, false, held));
        // The listener is added after opening, as the program's main window would be.
        monitor_->AddListener(&mainListener_, &MainListener::OnKeyEvent);
        // The test object and its listener live across all slots, so the count must start from
        // zero here.
        mainListener_.heard = 0;
    }

    void cleanup() {
        // Torn down in reverse of init: the monitor goes before the driver and clock it was built
        // from, and the state goes before its clock and folder.
        monitor_.reset();
        driver_.reset();
        store_ = nullptr;
        state_.reset();
        clock_.reset();
        dir_.reset();
    }

    void opensWithTheStoreGroupInRange_data() {
        // `selected` is the row expected after opening, with -1 for none.
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("selected");
        // Index 2 with two groups is one past the end, so nothing is selected.
        QTest::newRow("group equal to the count") << 2 << 2 << -1;
        QTest::newRow("group -1 with groups") << 2 << -1 << -1;  // a key that plays no group
        QTest::newRow("group -1 without groups") << 0 << -1 << -1;
        // Row 2 of three is in range, so it is selected and its items (delay 12) are shown.
        QTest::newRow("group in range") << 3 << 2 << 2;
    }
    void opensWithTheStoreGroupInRange() {
        QFETCH(int, groups);
        QFETCH(int, group);
        QFETCH(int, selected);
        // With zero groups, nothing is added, leaving the store empty.
        FillStore(groups);
        store_->group = group;
        auto dlg = Open();
        QCOMPARE(SelectedGroupRow(*dlg), selected);
        auto* items = Find<QTableView>(*dlg, "key_info");
        QCOMPARE(items->model()->rowCount(), selected < 0 ? 0 : 2);
        // FillStore gives the first item of group i the delay 10 + i. The shown row's delay
        // therefore names the selected group.
        if (selected >= 0) QCOMPARE(Rows(items).first(), QString("Keyboard 04|A|key down|%1").arg(10 + selected));
        // The label follows keys_ regardless of the groups, so it reads "A" in every row.
        QCOMPARE(Find<QLabel>(*dlg, "text_recording_keys")->text(), QString("A"));
    }

    void opensWithAnUnknownDelayModeAsRealTime() {
        // 7 is not one of the three delay modes used here (0, 1, 2).
        store_->mode = 7;
        auto dlg = Open();
        // Opening replaced the unknown mode with real time in memory, and the file check below
        // shows the change was also saved.
        QCOMPARE(store_->mode, 0);
        QVERIFY(Find<QRadioButton>(*dlg, "chk_macro_realy_delay")->isChecked());
        QVERIFY(!Find<QRadioButton>(*dlg, "chk_macro_fixed_delay")->isChecked());
        QVERIFY(!Find<QRadioButton>(*dlg, "chk_macro_no_delay")->isChecked());
        // The delay box is enabled only in fixed mode.
        QVERIFY(!Find<QSpinBox>(*dlg, "edit_macro_delay_time")->isEnabled());
        QVERIFY(ReadFile(MacroFile()).contains("mode=\"0\""));
    }

    void opensWithoutDelayAndSwitchesToFixed() {
        // In mode 2 the box shows 0 and is disabled, while the store still keeps 40 for when fixed
        // mode returns.
        store_->mode = 2;
        store_->delay = 40;
        auto dlg = Open();
        auto* delay = Find<QSpinBox>(*dlg, "edit_macro_delay_time");
        QCOMPARE(delay->value(), 0);
        QVERIFY(!delay->isEnabled());
        QVERIFY(Find<QRadioButton>(*dlg, "chk_macro_no_delay")->isChecked());
        Click(*dlg, "chk_macro_fixed_delay");
        QCOMPARE(store_->mode, 1);
        QVERIFY(delay->isEnabled());
        // The stored 40 comes back into the box on switching to fixed, rather than the 0 shown
        // before.
        QCOMPARE(delay->value(), 40);
        QCOMPARE(store_->delay, 40);
        QVERIFY(!Find<QRadioButton>(*dlg, "chk_macro_no_delay")->isChecked());
        QVERIFY(ReadFile(MacroFile()).contains("mode=\"1\""));
        // Typed into the box: the fixed delay, saved.
        delay->selectAll();
        // Every accepted keystroke updates the store and saves it, with no Return needed.
        QTest::keyClicks(delay, "75");
        QCOMPARE(store_->delay, 75);
        QVERIFY(ReadFile(MacroFile()).contains("delay=\"75\""));
        auto* repeat = Find<QSpinBox>(*dlg, "edit_macro_repeat_times");
        repeat->selectAll();
        // The repeat count is stored on typing like the delay, though only the delay is checked on
        // disk here.
        QTest::keyClicks(repeat, "3");
        QCOMPARE(store_->repeat, 3);
    }

    // What a user types or an old file holds stays within a delay of 0 to 65535 ms and a repeat
    // count of at least 1.
    void delaysAndRepeatsStayInRange_data() {
        // The stored values go into the store before opening, and the typed texts are entered into
        // the boxes afterwards.
        QTest::addColumn<int>("storedDelay");
        QTest::addColumn<int>("storedRepeat");
        QTest::addColumn<QString>("typedDelay");
        QTest::addColumn<QString>("typedRepeat");
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("repeat");
        // The minus sign is refused by the box's minimum, so only the digits stay. "-5" becomes 5,
        // and "-1" in the repeat box leaves 1.
        QTest::newRow("negative typed") << 10 << 1 << "-5" << "-1" << 5 << 1;
        // Digits are accepted while the number stays within 65535. "9", "99", "999" and "9999"
        // pass, the fifth 9 would make 99999 and is refused, and 9999 remains. Typing "0" into the
        // repeat box leaves it at 1.
        QTest::newRow("too large typed") << 10 << 1 << "99999999" << "0" << 9999 << 1;
        // Values from the file are brought into range on opening: a delay of -5 becomes 0, and a
        // repeat of -1 becomes 1.
        QTest::newRow("out of range in the file") << -5 << -1 << QString() << QString() << 0 << 1;
        // 70000 is lowered to the 65535 maximum, and a repeat of 0 becomes 1.
        QTest::newRow("above the range in the file") << 70000 << 0 << QString() << QString() << 65535 << 1;
    }
    void delaysAndRepeatsStayInRange() {
        QFETCH(int, storedDelay);
        QFETCH(int, storedRepeat);
        QFETCH(QString, typedDelay);
        QFETCH(QString, typedRepeat);
        QFETCH(int, delay);
        QFETCH(int, repeat);
        store_->mode = 1;
        store_->delay = storedDelay;
        store_->repeat = storedRepeat;
        auto dlg = Open();
        auto* delayBox = Find<QSpinBox>(*dlg, "edit_macro_delay_time");
        auto* repeatBox = Find<QSpinBox>(*dlg, "edit_macro_repeat_times");
        // Rows with no typed text check only what opening made of the stored values.
        if (!typedDelay.isEmpty()) {
            delayBox->selectAll();
            QTest::keyClicks(delayBox, typedDelay);
            repeatBox->selectAll();
            QTest::keyClicks(repeatBox, typedRepeat);
        }
        QCOMPARE(store_->delay, delay);
        QCOMPARE(store_->repeat, repeat);
        QCOMPARE(delayBox->value(), delay);
        QCOMPARE(repeatBox->value(), repeat);
        // Saved explicitly, so the rows that typed nothing also show their corrected delay on
        // disk.
        QVERIFY(store_->Save());
        QVERIFY(ReadFile(MacroFile()).contains(QString("delay=\"%1\"").arg(delay).toLatin1()));
    }

    void opensWithTheCataloguesAndChoices() {
        store_->media = 1;
        // Only two function keys exist, so index 7 matches no entry and that list shows no current
        // item.
        store_->function = 7;  // outside the list
        store_->play = 2;
        auto dlg = Open();
        auto* functions = Find<QComboBox>(*dlg, "cmb_media_keys");
        // cmb_media_keys lists the config's two function keys in file order.
        QCOMPARE(functions->count(), 2);
        QCOMPARE(functions->itemText(0), QString("Calculator"));
        QCOMPARE(functions->currentIndex(), 1);
        QCOMPARE(Find<QComboBox>(*dlg, "cmb_function_keys")->currentIndex(), -1);
        // Opening derived playValue from play: play 2 gives 4 here, and play 4 below gives 6.
        QCOMPARE(store_->playValue, 4);
        // Filling the lists did not trigger a change that overwrote the stored choice.
        QCOMPARE(store_->media, 1);  // filling the lists chose nothing
        auto* play = Find<QComboBox>(*dlg, "macro_play_mode");
        play->setCurrentIndex(4);
        QCOMPARE(store_->play, 4);
        QCOMPARE(store_->playValue, 6);
        // A choice made in the list is stored at once and saved, as the file check shows.
        Find<QComboBox>(*dlg, "cmb_function_keys")->setCurrentIndex(1);
        QCOMPARE(store_->function, 1);
        QVERIFY(ReadFile(MacroFile()).contains("function=\"1\""));
    }

    void recordsAPressAndReleaseInEachDelayMode_data() {
        // `delay` is the delay the recorded press should carry. The store's fixed delay is 250 in
        // every row.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("delay");
        // In real time, the press's delay is the 120 ms the clock advances before the release
        // arrives.
        QTest::newRow("real time") << 0 << 120;
        QTest::newRow("fixed") << 1 << 250;
        // With no delay, the press carries 0 whatever the stored fixed delay is.
        QTest::newRow("none") << 2 << 0;
    }
    void recordsAPressAndReleaseInEachDelayMode() {
        QFETCH(int, mode);
        QFETCH(int, delay);
        // A single empty group gives the recording a target that starts with no items.
        store_->groups.push_back({"Empty", {}});
        store_->mode = mode;
        store_->delay = 250;
        auto dlg = Open();
        auto* record = Find<QCheckBox>(*dlg, "chk_macro_record");
        record->click();
        QVERIFY(record->isChecked());
        QCOMPARE(record->text(), QString("Stop record"));
        QVERIFY(dlg->Capturing());
        Key(*dlg, kKeyA, true);
        // Time passes between press and release, so the press row's delay is the wait after it.
        // The release, last in the group, keeps 0.
        clock_->Advance(120);
        Key(*dlg, kKeyA, false);
        const std::vector<MacroItem> expected = {{kKeyA, 1, uint32_t(delay), "A"}, {kKeyA, 0, 0, "A"}};
        QCOMPARE(store_->groups[0].items, expected);
        QCOMPARE(Rows(Find<QTableView>(*dlg, "key_info")),
                 QStringList({QString("Keyboard 04|A|key down|%1").arg(delay), "Keyboard 04|A|key up|0"}));
        // A was configured to be held back for the main window, yet none of these events reached
        // it while recording.
        QCOMPARE(mainListener_.heard.load(), 0);  // the window took every event
        record->click();
        QCOMPARE(record->text(), QString("Start record"));
        // Turning the record box off stops the channel's reader as well as the capture.
        QVERIFY(!monitor_->ReaderRunning());
    }

    void aReleaseFirstIsNotRecorded() {
        store_->groups.push_back({"Empty", {}});
        auto dlg = Open();
        Click(*dlg, "chk_macro_record");
        // A release with no press recorded before it is dropped, so the group stays empty.
        Key(*dlg, kKeyB, false);
        QVERIFY(store_->groups[0].items.empty());
        Key(*dlg, kKeyA, true);
        // A press then starts the group normally.
        QCOMPARE(store_->groups[0].ItemCount(), 1);
    }

    void theRecordBoxNeedsAGroup() {
        auto dlg = Open();  // no groups: nothing selected
        auto* record = Find<QCheckBox>(*dlg, "chk_macro_record");
        const QString before = record->text();
        // With no group selected, the click is undone: the box stays unchecked, its text
        // unchanged, and no capture starts.
        record->click();
        QVERIFY(!record->isChecked());
        QCOMPARE(record->text(), before);
        QVERIFY(!dlg->Capturing());
    }

    void theSingleKeyTabTakesAKeyAndRecordingResumesAfterIt() {
        store_->groups.push_back({"Empty", {}});
        auto dlg = Open();
        Click(*dlg, "chk_macro_record");
        auto* tabs = Find<QTabWidget>(*dlg, "tab_macro_mode_selection");
        // Tab 1 is the single-key tab. Choosing it stores type 1 at once.
        tabs->setCurrentIndex(1);
        QCOMPARE(store_->type, 1);
        // On this tab a captured key becomes the single key instead of a group item.
        Key(*dlg, kKeyB, true);
        Key(*dlg, kKeyB, false);
        // Only the press is needed. The release that follows neither changes skcode nor adds
        // items.
        QCOMPARE(store_->skcode, int32_t(kKeyB));
        QCOMPARE(Find<QLabel>(*dlg, "edit_single_key")->text(), QString("B"));
        QVERIFY(store_->groups[0].items.empty());
        // Back on the macro tab, capture resumes because the record box is still on, and the next
        // press goes into the group.
        tabs->setCurrentIndex(0);
        QVERIFY(dlg->Capturing());
        Key(*dlg, kKeyA, true);
        QCOMPARE(store_->groups[0].ItemCount(), 1);
        // Tab 3 (key combination) takes no keys, so the reader stops. The tab is saved as type 3.
        tabs->setCurrentIndex(3);
        QVERIFY(!monitor_->ReaderRunning());
        QVERIFY(ReadFile(MacroFile()).contains("type=\"3\""));
    }

    void opensOnTheSingleKeyTabCapturing() {
        store_->type = 1;
        store_->skcode = int32_t(kKeyA);
        // Counted before opening, so any growth afterwards comes from the window itself.
        const size_t before = Controls().size();
        auto dlg = Open();
        QCOMPARE(Find<QTabWidget>(*dlg, "tab_macro_mode_selection")->currentIndex(), 1);
        QCOMPARE(Find<QLabel>(*dlg, "edit_single_key")->text(), QString("A"));
        // Opening on the single-key tab starts the capture without the record box.
        QVERIFY(monitor_->ReaderRunning());
        QVERIFY(Controls().size() > before);
        // The last control request the window sent on opening is IOCTL_FLT_SET_WORD.
        QCOMPARE(Controls().back(), IOCTL_FLT_SET_WORD);
        Key(*dlg, kKeyB, true);
        QCOMPARE(store_->skcode, int32_t(kKeyB));
    }

    void theMainListenerHearsKeysAgainOnceTheWindowIsGone() {
        {
            auto dlg = Open();
            // The window added itself as a listener beside the main listener.
            QCOMPARE(monitor_->ListenerCount(), size_t(2));
        }
        // Destroying the window removed its listener, leaving only the main one.
        QCOMPARE(monitor_->ListenerCount(), size_t(1));
        QVERIFY(monitor_->ReaderRunning());  // restarted for the listeners behind it
        const std::vector<uint32_t> controls = Controls();
        QVERIFY(controls.size() >= 2);
        // The last two control requests are IOCTL_FLT_RESTART_1 followed by IOCTL_FLT_RESTART_2,
        // in that order.
        QCOMPARE(controls[controls.size() - 2], IOCTL_FLT_RESTART_1);
        QCOMPARE(controls.back(), IOCTL_FLT_RESTART_2);
        // A held-back key: with the recording over, the driver reports no other.
        QVERIFY(driver_->AwaitPendingReads(1));
        // The same page 0x07, usage 0x04 key that init() configured to be held back for the main
        // window.
        driver_->PushKey({7, 4, true});
        QVERIFY(driver_->AwaitPendingReads(1));
        // Exactly one event reached the main listener: the key just pushed.
        QCOMPARE(mainListener_.heard.load(), 1);
    }

    void addsAndDeletesGroups() {
        FillStore(2);
        // Row 1 is the last of two, so deleting it exercises the end-of-list case.
        store_->group = 1;
        AnsweringDialogs answers;
        auto dlg = Open(&answers);
        auto* groups = Find<QListView>(*dlg, "macro_group");
        auto* items = Find<QTableView>(*dlg, "key_info");
        // Deleting the last row while it is selected leaves nothing selected.
        Click(*dlg, "groupDel");
        // Only the selected group went; group 0 keeps its two items.
        QCOMPARE(store_->GroupCount(), 1);
        QCOMPARE(SelectedGroupRow(*dlg), -1);
        QCOMPARE(store_->group, -1);
        QCOMPARE(items->model()->rowCount(), 0);
        QCOMPARE(store_->groups[0].ItemCount(), 2);
        // The deletion was saved, so "Group 1" is gone from disk as well.
        QVERIFY(!ReadFile(MacroFile()).contains("Group 1"));
        // A new group is selected, ready to record into.
        Click(*dlg, "groupAdd");
        // The window and store both grow to two groups.
        QCOMPARE(store_->GroupCount(), 2);
        QCOMPARE(groups->model()->rowCount(), 2);
        // The new name numbers the group count after the add, so the second group is "Group 2"
        // even though "Group 0" remains.
        QCOMPARE(groups->model()->index(1, 0).data().toString(), QString("Group 2"));  // counted from 1
        QCOMPARE(SelectedGroupRow(*dlg), 1);
        QCOMPARE(store_->group, 1);
        QCOMPARE(items->model()->rowCount(), 0);
        // A click on a row shows that group.
        QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualRect(groups->model()->index(0, 0)).center());
        QCOMPARE(store_->group, 0);
        QCOMPARE(items->model()->rowCount(), 2);
        // Deleting a row before the end keeps the row, now the next group.
        groups->selectionModel()->setCurrentIndex(groups->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        Click(*dlg, "groupDel");
        // The selection stays on row 0, which now holds the group that followed it.
        QCOMPARE(SelectedGroupRow(*dlg), 0);
        QCOMPARE(store_->group, 0);
        // The group created as "Group 2" moved up into row 0.
        QCOMPARE(store_->groups[0].name, std::string("Group 2"));
        // Each deletion was asked first.
        QCOMPARE(answers.shown.size(), 2);
    }

    void theItemListFollowsTheSelectedRow() {
        FillStore(2);
        // Group 1 has no items, so moving onto it should empty the item table.
        store_->groups[1].Clear();
        auto dlg = Open();
        auto* groups = Find<QListView>(*dlg, "macro_group");
        auto* items = Find<QTableView>(*dlg, "key_info");
        // Focus is needed for the arrow keys to reach the list.
        groups->setFocus();
        // The Down key moves the selection to row 1; the store's group follows it.
        QTest::keyClick(groups, Qt::Key_Down);
        QCOMPARE(SelectedGroupRow(*dlg), 1);
        QCOMPARE(store_->group, 1);
        QCOMPARE(items->model()->rowCount(), 0);
        // Back on row 0, the two items of group 0 are shown again.
        QTest::keyClick(groups, Qt::Key_Up);
        QCOMPARE(items->model()->rowCount(), 2);
        // The selection cleared (as a Ctrl+click on the selected row does): no items shown.
        groups->selectionModel()->clearSelection();
        QCOMPARE(SelectedGroupRow(*dlg), -1);
        QCOMPARE(store_->group, -1);
        QCOMPARE(items->model()->rowCount(), 0);
        Click(*dlg, "item_clear");  // nothing shown: nothing cleared
        // item_clear acts only on the shown group, so with none shown, group 0 keeps its two
        // items.
        QCOMPARE(store_->groups[0].ItemCount(), 2);
    }

    void renamesAGroupInPlace() {
        FillStore(1);
        auto dlg = Open();
        auto* groups = Find<QListView>(*dlg, "macro_group");
        // Opens the list's in-place editor, which the window supplies as an SEditEx named
        // "group_name".
        groups->edit(groups->model()->index(0, 0));
        auto* editor = groups->findChild<SEditEx*>("group_name");
        QVERIFY(editor);
        editor->selectAll();
        // The name is stored and saved on each keystroke, without Return.
        QTest::keyClicks(editor, "Fire");
        QCOMPARE(store_->groups[0].name, std::string("Fire"));
        QVERIFY(ReadFile(MacroFile()).contains("name=\"Fire\""));
    }

    void movesDeletesAndClearsItems() {
        // Items named a, b and c, so the order can be read as a string after each command.
        store_->groups.push_back({"G", {{1, 1, 0, "a"}, {2, 1, 0, "b"}, {3, 1, 0, "c"}}});
        auto dlg = Open();
        auto* items = Find<QTableView>(*dlg, "key_info");
        auto names = [&] {
            std::string out;
            for (const MacroItem& item : store_->groups[0].items) out += item.name;
            return out;
        };
        // Selecting row 0 ("a") so the move commands act on it.
        dlg->itemAdapter().SelectRow(0);
        Click(*dlg, "item_up");  // the first cannot move up
        QCOMPARE(names(), std::string("abc"));
        // "a" swaps with the row below it, and the selection moves with it to row 1.
        Click(*dlg, "item_down");
        QCOMPARE(names(), std::string("bac"));
        QCOMPARE(dlg->itemAdapter().SelectedRow(), 1);
        // "a" moves on to the end of the list.
        Click(*dlg, "item_down");
        QCOMPARE(names(), std::string("bca"));
        Click(*dlg, "item_down");  // the last cannot move down
        QCOMPARE(names(), std::string("bca"));
        // "a" moves back up, and the selection again follows it to row 1.
        Click(*dlg, "item_up");
        QCOMPARE(names(), std::string("bac"));
        QCOMPARE(dlg->itemAdapter().SelectedRow(), 1);
        // Deletes the selected row, "a", leaving "bc".
        Click(*dlg, "item_delete");
        QCOMPARE(names(), std::string("bc"));
        QCOMPARE(items->model()->rowCount(), 2);
        // Item commands leave the store's selected group as it was.
        QCOMPARE(store_->group, 0);
        QVERIFY(!ReadFile(MacroFile()).contains("name=\"c\""));  // item commands do not save
        // Clears every item of the shown group; the store and table both empty.
        Click(*dlg, "item_clear");
        QCOMPARE(items->model()->rowCount(), 0);
        QVERIFY(store_->groups[0].items.empty());
    }

    void typedDelays() {
        // A single press with delay 10, so a refused entry should show 10 again.
        store_->groups.push_back({"G", {{kKeyA, 1, 10, "A"}}});
        auto dlg = Open();
        auto* items = Find<QTableView>(*dlg, "key_info");
        // Column 3 is the delay column, as the rows' fourth field shows.
        const QModelIndex cell = items->model()->index(0, 3);
        items->edit(cell);
        // The editor for the delay cell is an SEditEx named "key_delay".
        auto* editor = items->findChild<SEditEx*>("key_delay");
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "abc");
        // Text that is not a number leaves the item's delay at 10.
        QCOMPARE(store_->groups[0].items[0].delay, 10u);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(editor->text(), QString("abc"));  // still open: Return ends the edit once queued events run
        QCoreApplication::sendPostedEvents();
        // On closing, the editor took the item's delay back in place of the refused text.
        QCOMPARE(editor->text(), QString("10"));  // the item's delay is back in the box
        // Closed editors are deleted later, so deferred deletions must run before checking that
        // the editor has gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed editor
        QVERIFY(!items->findChild<SEditEx*>("key_delay"));
        QCOMPARE(cell.data().toString(), QString("10"));

        items->edit(cell);
        editor = items->findChild<SEditEx*>("key_delay");
        QVERIFY(editor);
        editor->selectAll();
        // A negative entry is refused. Taken as an unsigned 32-bit value, -5 would be 4294967291
        // ms, about 50 days.
        QTest::keyClicks(editor, "-5");
        QCOMPARE(store_->groups[0].items[0].delay, 10u);  // no wait of weeks
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(editor->text(), QString("10"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        items->edit(cell);
        editor = items->findChild<SEditEx*>("key_delay");
        QVERIFY(editor);
        editor->selectAll();
        // 65535 is the largest delay accepted, and it is stored while typing, before Return.
        QTest::keyClicks(editor, "65535");
        QCOMPARE(store_->groups[0].items[0].delay, 65535u);
        QTest::keyClick(editor, Qt::Key_Return);
        // Saved explicitly so the file can show the stored maximum.
        QVERIFY(store_->Save());
        QVERIFY(ReadFile(MacroFile()).contains("delay=\"65535\""));
    }

    void headerMarksNeverReorderRows() {
        // The three rows are deliberately out of order by code, state and delay, so any sorting
        // would change the rows.
        store_->groups.push_back({"G", {{3, 1, 5, "c"}, {1, 0, 9, "a"}, {2, 1, 1, "b"}}});
        auto dlg = Open();
        auto* items = Find<QTableView>(*dlg, "key_info");
        // The rows as shown on opening, compared again at the end.
        const QStringList before = Rows(items);
        QHeaderView* header = items->horizontalHeader();
        using Mark = KeyAndDelayAdapter::SortMark;
        auto clickHeader = [&](int column) {
            // Clicks 5 px inside the section at half the header's height, which is enough to hit
            // that section.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        // The first click on column 1 marks it ascending, and the header's indicator follows.
        clickHeader(1);
        QCOMPARE(dlg->itemAdapter().Mark(1), Mark::Ascending);
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // A second click on the same column turns the mark to descending.
        clickHeader(1);
        QCOMPARE(dlg->itemAdapter().Mark(1), Mark::Descending);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // A third click goes back to ascending; there is no unmarked state in the cycle.
        clickHeader(1);
        QCOMPARE(dlg->itemAdapter().Mark(1), Mark::Ascending);
        // Marking another column clears the mark on column 1.
        clickHeader(3);
        QCOMPARE(dlg->itemAdapter().Mark(1), Mark::None);
        QCOMPARE(dlg->itemAdapter().Mark(3), Mark::Ascending);
        QCOMPARE(header->sortIndicatorSection(), 3);
        // Despite all the marks, the rows keep their original order.
        QCOMPARE(Rows(items), before);
    }

    void resultsOfTheButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("group");
        // Two groups, the store's `group` 0, row 1 clicked before the button.
        QTest::newRow("OK on the macro tab") << "btnOK" << 0 << 1 << 1;
        QTest::newRow("OK on the single-key tab") << "btnOK" << 1 << 1 << 1;
        QTest::newRow("OK on the function-key tab") << "btnOK" << 2 << 1 << 1;
        // On the combination tab, OK leaves the store's group at 0.
        QTest::newRow("OK on the combination tab") << "btnOK" << 3 << 1 << 0;
        // Cancel returns 2 and keeps the group the store already had.
        QTest::newRow("Cancel") << "btnCancel" << 0 << 2 << 0;
        // The window's second cancel button behaves the same as btnCancel.
        QTest::newRow("Cancel button") << "btn_cancel" << 0 << 2 << 0;
        QTest::newRow("Delete") << "btnDelete" << 0 << MacroRecordDlg::DeleteResult() << 0;
    }
    void resultsOfTheButtons() {
        QFETCH(QString, button);
        QFETCH(int, tab);
        QFETCH(int, result);
        QFETCH(int, group);
        // The delete result must be at least 65536, above the 0, 1 and 2 results these tests see.
        QVERIFY(MacroRecordDlg::DeleteResult() >= 65536);
        FillStore(2);
        // A single key already captured, so OK on tab 1 has something to assign.
        store_->skcode = int32_t(kKeyB);  // a single key captured earlier
        auto dlg = Open();
        Find<QTabWidget>(*dlg, "tab_macro_mode_selection")->setCurrentIndex(tab);
        // Row 1 is selected first, then the store's group is set back to 0. The final group value
        // therefore shows whether the button copied the selection into the store.
        dlg->groupAdapter().SelectRow(1);
        store_->group = 0;
        // The button's object name comes from the data row.
        Click(*dlg, button.toLatin1().constData());
        QCOMPARE(dlg->result(), result);
        // Every one of these buttons closes the window.
        QVERIFY(!dlg->isVisible());
        QCOMPARE(store_->group, group);
    }

    // The window's OK, then what the main window does with it: the key checked, the assignment
    // built from the store as the window left it.
    void okBuildsTheAssignmentOfTheOpenTab_data() {
        // The tip is the key's name, " : ", then what is assigned: the group, the key, the
        // function or the combination.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("tip");
        // Group row 1 is named "Group 1", since FillStore numbers groups from 0.
        QTest::newRow("macro") << 0 << "A : Group 1";
        QTest::newRow("single key") << 1 << "A : B";
        QTest::newRow("function key") << 2 << "A : Mute";
        QTest::newRow("key combination") << 3 << "A : Copy";
    }
    void okBuildsTheAssignmentOfTheOpenTab() {
        QFETCH(int, tab);
        QFETCH(QString, tip);
        FillStore(2);
        // With the config in init, media 1 is "Mute" and function 0 is "Copy".
        store_->media = 1;
        store_->function = 0;
        AssignmentStore& assignments = state_->assignments;
        // A file that does not exist yet in the temporary folder, so the assignments start empty
        // and are saved there.
        assignments.Load(dir_->filePath("record.xml").toStdString());
        PictureView view;
        KeyAssignmentEngine engine(*monitor_, state_->vhidev, view, assignments, *store_, state_->config, *clock_);
        // key.id is 4, the slot that view.tips and view.checked are read from below.
        const ClickedKey key{4, 7, "A"};

        auto dlg = Open();
        Find<QTabWidget>(*dlg, "tab_macro_mode_selection")->setCurrentIndex(tab);
        auto* groups = Find<QListView>(*dlg, "macro_group");
        // Clicks row 1, so on the macro tab the assignment is built from "Group 1".
        QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualRect(groups->model()->index(1, 0)).center());
        // On the single-key tab, B is captured so that it replaces the stored key.
        if (tab == 1) Key(*dlg, kKeyB, true);
        Click(*dlg, "btnOK");
        QCOMPARE(dlg->result(), 1);
        // The window is destroyed before the assignment is built, as it is closed before the main
        // window acts on it.
        dlg.reset();
        // The picture marks the clicked key checked before the engine builds its assignment.
        view.SetKeyChecked(key.id, true);
        engine.BuildAssignment(key);

        KeyAssignment built;
        // The assignment is found under the clicked key's code, and its type equals the tab index.
        QVERIFY(assignments.Find(key.KeyCode(), built));
        QCOMPARE(built.type, tab);
        QCOMPARE(view.tips[4], tip.toStdString());
        QVERIFY(view.checked[4]);
        std::vector<MacroItem> items;
        switch (tab) {
            // The macro tab copies the selected group's items into the assignment.
            case 0:
                QCOMPARE(built.play, 2);  // the first play mode's kind
                items = store_->groups[1].items;
                break;
            // A single key becomes one item with its code and state 0.
            case 1: items = {{kKeyB, 0, 0, ""}}; break;
            // A function key becomes one item with the "Mute" code from the config.
            case 2: items = {{0xC00E2, 0, 0, ""}}; break;
            // The "Copy" combination becomes each key pressed in order with delay 1, then each
            // released in the same order with delay 0.
            case 3: items = {{224, 1, 1, ""}, {6, 1, 1, ""}, {224, 0, 0, ""}, {6, 0, 0, ""}}; break;
        }
        QCOMPARE(built.items, items);
        // The assignment was saved to record.xml.
        QVERIFY(ReadFile(dir_->filePath("record.xml")).contains("<record code=\"70004\""));
        // OK also saved the open tab as the library's type.
        QVERIFY(ReadFile(MacroFile()).contains(QString("type=\"%1\"").arg(tab).toLatin1()));
    }

    void deleteRemovesTheAssignment() {
        AssignmentStore& assignments = state_->assignments;
        assignments.Load(dir_->filePath("record.xml").toStdString());
        PictureView view;
        // The engine is built over the same state, picture and clock as the program would use.
        KeyAssignmentEngine engine(*monitor_, state_->vhidev, view, assignments, *store_, state_->config, *clock_);
        const ClickedKey key{4, 7, "A"};
        // Type 2 makes BuildAssignment create a function-key assignment, so there is one to
        // remove.
        store_->type = 2;
        engine.BuildAssignment(key);
        QVERIFY(ReadFile(dir_->filePath("record.xml")).contains("<record code=\"70004\""));

        auto dlg = Open();
        Click(*dlg, "btnDelete");
        // Delete returns its own result, which the main window turns into RemoveAssignment.
        QCOMPARE(dlg->result(), MacroRecordDlg::DeleteResult());
        dlg.reset();
        engine.RemoveAssignment(key);
        KeyAssignment left;
        QVERIFY(!assignments.Find(key.KeyCode(), left));
        // The removal is saved too: no record entries remain in record.xml.
        QVERIFY(!ReadFile(dir_->filePath("record.xml")).contains("<record"));
        // The key's tip is emptied and its check cleared.
        QCOMPARE(view.tips[4], std::string());
        QVERIFY(!view.checked[4]);
    }

    // OK with nothing to assign keeps the window open and says what is missing.
    void okSaysWhatIsMissing_data() {
        QTest::addColumn<int>("tab");
        // A `groups` value of -1 means one group with no items.
        QTest::addColumn<int>("groups");
        // A `choice` of -1 selects no entry in the media and function lists.
        QTest::addColumn<int>("choice");  // the catalogue entry chosen on tabs 2 and 3
        QTest::addColumn<QString>("missing");
        QTest::newRow("no group") << 0 << 0 << 0 << "Choose a macro group";
        QTest::newRow("an empty group") << 0 << -1 << 0 << "group is empty";
        // skcode is 0 in every row, so the single-key tab has no key captured.
        QTest::newRow("no key captured") << 1 << 1 << 0 << "Press the key";
        QTest::newRow("no function key") << 2 << 1 << -1 << "Choose a function key";
        QTest::newRow("no combination") << 3 << 1 << -1 << "Choose a key combination";
    }
    void okSaysWhatIsMissing() {
        QFETCH(int, tab);
        QFETCH(int, groups);
        QFETCH(int, choice);
        QFETCH(QString, missing);
        // Either a single empty group or `groups` filled groups.
        if (groups < 0)
            store_->groups.push_back({"Empty", {}});
        else
            FillStore(groups);
        store_->skcode = 0;
        store_->media = choice;
        store_->function = choice;
        // The window opens on the tab under test.
        store_->type = tab;
        auto dlg = Open();
        Click(*dlg, "btnOK");
        // The window stays open and the result stays 0 while something is missing.
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->result(), 0);
        auto* line = Find<QLabel>(*dlg, "text_missing");
        QVERIFY2(line->text().contains(missing), qPrintable(line->text()));
        QVERIFY(line->isVisible());
        // Another tab clears the line.
        Find<QTabWidget>(*dlg, "tab_macro_mode_selection")->setCurrentIndex((tab + 1) % 4);
        QCOMPARE(line->text(), QString());
    }

    // Empty catalogues say so instead of offering empty lists, and OK names the reason.
    void emptyCataloguesSaySo() {
        // Both catalogues are emptied in this slot's state before the window opens.
        DeviceConfig& config = state_->config;
        config.functionKeys.clear();
        config.combinationKeys.clear();
        store_->type = 2;
        auto dlg = Open();
        // With no entries, both lists are disabled instead of showing empty choices.
        for (const char* list : {"cmb_media_keys", "cmb_function_keys"}) QVERIFY(!Find<QComboBox>(*dlg, list)->isEnabled());
        Find<QTabWidget>(*dlg, "tab_macro_mode_selection")->setCurrentIndex(2);
        QVERIFY(Find<QLabel>(*dlg, "text_no_function_keys")->isVisible());
        Click(*dlg, "btnOK");
        QVERIFY(dlg->isVisible());
        // OK on the function tab names the empty catalogue as the reason.
        QVERIFY(Find<QLabel>(*dlg, "text_missing")->text().contains("No function keys"));
        Find<QTabWidget>(*dlg, "tab_macro_mode_selection")->setCurrentIndex(3);
        QVERIFY(Find<QLabel>(*dlg, "text_no_combinations")->isVisible());
    }

    // The shipped configuration offers media and launch keys and everyday shortcuts, each named
    // in both languages.
    void shippedConfigurationOffersBothCatalogues() {
        // Loads the configuration shipped in the source tree, not the one built in init().
        DeviceConfig shipped;
        QVERIFY(shipped.Load(std::filesystem::path(TAVELIN_SOURCE_DIR) / "data" / "config.xml"));
        // The shipped catalogues must offer at least 8 function keys and 6 combinations.
        QVERIFY(shipped.functionKeys.size() >= 8);
        QVERIFY(shipped.combinationKeys.size() >= 6);
        QCOMPARE(shipped.vendorId, 0x1A2C);
        QTranslator chinese;
        // The Chinese translation from the UI package, used to check every catalogue name.
        QVERIFY(chinese.load(package_.FilePath("translator:lang_cn")));
        QStringList untranslated;
        for (const FunctionKeyEntry& entry : shipped.functionKeys) {
            // Each function key's code has page 0x0C in its upper 16 bits.
            QCOMPARE(entry.code >> 16, 0x0Cu);  // the consumer page
            // An empty translation means the name has none. Names are collected so a single
            // failure lists them all.
            if (chinese.translate("", entry.name.c_str()).isEmpty()) untranslated << QString::fromStdString(entry.name);
        }
        for (const CombinationKeyEntry& entry : shipped.combinationKeys) {
            // Each combination needs at least two keys, each on page 0x07.
            QVERIFY(entry.codes.size() >= 2);
            for (const KeyCodePair& pair : entry.codes) QCOMPARE(uint32_t(pair.key) >> 16, 0x07u);  // the keyboard page
            if (chinese.translate("", entry.name.c_str()).isEmpty()) untranslated << QString::fromStdString(entry.name);
        }
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(", ")));
    }

    void escapeCancels() {
        auto dlg = Open();
        // Escape closes the window like Cancel, with result 2.
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        QCOMPARE(dlg->result(), 2);
        QVERIFY(!dlg->isVisible());
    }

    // Cancel puts the library back as it was when the window opened: what was recorded is gone,
    // in memory and on disk.
    void cancelAfterRecordingPutsTheLibraryBack() {
        // Saved first, so the file holds the library as it was before the window opened.
        store_->groups.push_back({"Empty", {}});
        QVERIFY(store_->Save());
        const QByteArray before = ReadFile(MacroFile());
        auto dlg = Open();
        // The recording indicator shows only while the record box is on.
        auto* indicator = Find<QLabel>(*dlg, "text_recording");
        QVERIFY(!indicator->isVisible());
        Click(*dlg, "chk_macro_record");
        QVERIFY(indicator->isVisible());
        Key(*dlg, kKeyA, true);
        Key(*dlg, kKeyA, false);
        Click(*dlg, "btnCancel");
        QCOMPARE(dlg->result(), 2);
        dlg.reset();
        // Cancel removed the two recorded items from memory.
        QCOMPARE(store_->groups[0].ItemCount(), 0);
        QVERIFY(!ReadFile(MacroFile()).contains("458756"));
        // The file is byte for byte what was saved before opening.
        QCOMPARE(ReadFile(MacroFile()), before);
    }

    // A library file as another installation exported it: its groups come in beside the user's,
    // a taken name is renamed and said so, and the library on disk holds them all; exporting
    // writes a file that reads back as the same groups.
    void importAddsBesideTheLibraryAndExportWritesItBack() {
        // Two existing groups, "Group 0" and "Group 1", saved so the import adds to a library
        // already on disk.
        FillStore(2);
        QVERIFY(store_->Save());
        const QString library = dir_->filePath("from-elsewhere.xml");
        // The file sets a repeat of 3 and holds "Group 0", which clashes with an existing name,
        // and an empty group "Paste".
        QVERIFY(test::WriteTextFile(library,
            "<?xml version=\"1.0\"?>\n<config type=\"1\" repeat=\"3\" />\n<macro>\n"
            "\t<group name=\"Group 0\">\n\t\t<item code=\"458757\" state=\"1\" delay=\"5\" name=\"B\" />\n"
            "\t\t<item code=\"458757\" state=\"0\" delay=\"0\" name=\"B\" />\n\t</group>\n"
            "\t<group name=\"Paste\" />\n</macro>\n"));
        AnsweringDialogs answers;
        auto dlg = Open(&answers);
        // The import and export buttons are visible in the window.
        QVERIFY(Find<QPushButton>(*dlg, "groupImport")->isVisible());
        QVERIFY(Find<QPushButton>(*dlg, "groupExport")->isVisible());

        answers.file = library;
        Click(*dlg, "groupImport");
        // Imported groups follow the existing ones. The clashing name gets " (2)", and "Paste"
        // keeps its name.
        const QStringList expected{"Group 0", "Group 1", "Group 0 (2)", "Paste"};
        QCOMPARE(GroupNames(store_->groups), expected);
        // The first imported group, row 2, is selected, and its B press with delay 5 is shown.
        QCOMPARE(SelectedGroupRow(*dlg), 2);
        QCOMPARE(Rows(Find<QTableView>(*dlg, "key_info")).first(), QString("Keyboard 05|B|key down|5"));
        // A single message box reports the count, the source file and the rename.
        QCOMPARE(answers.shown.size(), 1);
        QVERIFY2(answers.shown[0].contains("added: 2 (from from-elsewhere.xml)") &&
                     answers.shown[0].contains("\"Group 0\" was added as \"Group 0 (2)\""),
                 qPrintable(answers.shown[0]));
        QCOMPARE(store_->repeat, 1);  // the file's window settings are not taken over
        MacroStore saved;
        // Reading the file back shows the import was saved with all four groups.
        QVERIFY(saved.Load(MacroFile().toStdString()));
        QCOMPARE(GroupNames(saved.groups), expected);

        answers.file = dir_->filePath("exported.xml");
        Click(*dlg, "groupExport");
        // Export reports all four groups and the target file in a second box.
        QVERIFY2(answers.shown.size() == 2 && answers.shown[1].contains("exported: 4 (to " + answers.file + ")"), qPrintable(answers.shown.join('|')));
        std::vector<MacroGroup> written;
        std::string error;
        // The exported file reads back through ReadMacroLibrary as exactly the store's groups.
        QVERIFY2(ReadMacroLibrary(answers.file.toStdString(), written, &error), error.c_str());
        QVERIFY(written == store_->groups);

        // A cancelled choice does nothing and says nothing.
        answers.file.clear();
        // With `file` empty, both commands act as cancelled.
        Click(*dlg, "groupImport");
        Click(*dlg, "groupExport");
        QCOMPARE(answers.shown.size(), 2);
        // No box was added and the four groups remain.
        QCOMPARE(store_->GroupCount(), 4);
    }

    void aRefusedFileOrFolderChangesNothingAndSaysWhy_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        // Each row pairs a button and file content with a phrase the box must contain.
        QTest::newRow("import: not XML") << "groupImport" << "notes.xml" << QByteArray("just some notes") << "could not be imported";
        QTest::newRow("import: cut short") << "groupImport" << "cut.xml" << QByteArray("<macro><group name=\"a\">")
                                           << "could not be imported";
        QTest::newRow("import: another file") << "groupImport" << "other.xml" << QByteArray("<keymap/>") << "no macro library";
        // Empty content means the file is never written, so the import points at a missing file.
        QTest::newRow("import: gone") << "groupImport" << "gone.xml" << QByteArray() << "could not be imported";
        QTest::newRow("import: no groups") << "groupImport" << "empty.xml" << QByteArray("<macro/>") << "holds no macro groups";
        // The folder "missing" is never created, so the export cannot write there.
        QTest::newRow("export: no such folder") << "groupExport" << "missing/out.xml" << QByteArray() << "could not be exported";
    }
    void aRefusedFileOrFolderChangesNothingAndSaysWhy() {
        QFETCH(QString, button);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        FillStore(2);
        QVERIFY(store_->Save());
        const QByteArray before = ReadFile(MacroFile());
        AnsweringDialogs answers;
        answers.file = dir_->filePath(file);
        // Only non-empty content is written, which leaves the "gone" and export targets absent.
        if (!content.isEmpty()) QVERIFY(test::WriteTextFile(answers.file, content));
        auto dlg = Open(&answers);
        Click(*dlg, button.toLatin1().constData());
        QCOMPARE(answers.shown.size(), 1);
        QVERIFY2(answers.shown[0].contains(says), qPrintable(answers.shown[0]));
        // Each import failure except the no-groups case names the file and says the library was
        // left unchanged.
        if (button == "groupImport" && says != "holds no macro groups")
            QVERIFY2(answers.shown[0].contains(answers.file) && answers.shown[0].contains("unchanged"), qPrintable(answers.shown[0]));
        // The store still holds only its two groups.
        QCOMPARE(GroupNames(store_->groups), QStringList({"Group 0", "Group 1"}));
        // The library file on disk is unchanged, byte for byte.
        QCOMPARE(ReadFile(MacroFile()), before);
    }
};

// Creates the application the widgets need and runs every private slot, with init() and cleanup()
// around each one.
QTEST_MAIN(MacroRecordDlgTest)
#include "macro_record_dlg_test.moc"
