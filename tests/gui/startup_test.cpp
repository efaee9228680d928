// The program's start-up and main window on the sim world: a keyboard found or missing, the
// "-hid" command line, assigned keys shown on the picture, a key click running the macro window,
// a key reassigned and unassigned through it, and a second start handing over to the first.
#include <cmath>
#include <map>
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/macro_record_dlg.h"
#include "app/main_window_menus.h"
#include "app/message_boxes.h"
#include "app/tray_menu.h"
#include "app/simulator_window.h"
#include "app/startup.h"
#include "contract/filter_contract.h"
#include "platform/sim/sim_driver_package.h"
#include "gui/gui_test_support.h"
#include "keyboard/lighting_view.h"
#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "platform/select/platform_select.h"
#include "platform/sim/sim_world.h"
#include "settings/control_names.h"
#include "settings/lighting_profiles.h"

using namespace tavelin;
using namespace tavelin::app;

namespace {

// How much a picture's grey levels spread (their standard deviation): a faint, greyed picture
// spreads far less than the coloured one.
double GreySpread(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, squares = 0;
    const double count = double(grey.width()) * grey.height();
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const double v = grey.constScanLine(y)[x];
            sum += v;
            squares += v * v;
        }
    const double mean = sum / count;
    return std::sqrt(squares / count - mean * mean);
}

struct RecordedBox {
    QWidget* owner;
    QString caption;
    QString text;
};

// Answers every message box with OK and remembers what it said.
class AnsweringBoxes final : public IMessageBoxes {
public:
    MessageBoxAnswer Show(QWidget* owner, const QString& caption, const QString& text, MessageBoxButtons) override {
        shown.push_back({owner, caption, text});
        return MessageBoxAnswer::Ok;
    }
    std::vector<RecordedBox> shown;
};

QPoint Centre(const CoordButtonItem& item) {
    return QPoint((item.rect.left + item.rect.right) / 2, (item.rect.top + item.rect.bottom) / 2);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr uint32_t kKeyA = 0x00070004;

// What the simulated system received from its `first` event on, in the simulator window's words
// ("keyboard: key 07:0004 down").
QStringList SystemKeys(SimSystemInput& system, size_t first) {
    QStringList keys;
    const std::vector<SystemInputEvent> events = system.Events();
    for (size_t i = first; i < events.size(); ++i) {
        const SystemInputEvent& event = events[i];
        const char* from = event.source == SystemInputEvent::Source::VirtualDevice ? "virtual device" : "keyboard";
        keys << QString("%1: %2").arg(from, QString::fromStdString(Describe(event)));
    }
    return keys;
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QTemporaryDir> runtime_;
    AnsweringBoxes boxes_;

    // Every file of the settings directory with its bytes.
    std::map<QString, QByteArray> SettingsFiles() const {
        std::map<QString, QByteArray> files;
        QDir dir(home_->path());
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            files[name] = ReadFile(dir.filePath(name));
        return files;
    }

    std::unique_ptr<Startup> Start(std::vector<std::string> arguments, std::shared_ptr<Platform> platform = {}) {
        if (!platform) platform = MakePlatform("sim-wired");
        StartupOptions options;
        options.arguments = std::move(arguments);
        options.platform = std::move(platform);
        options.messageBoxes = &boxes_;
        return test::StartProgram(std::move(options));
    }

private slots:
    void initTestCase() {
        OverrideApplicationDirectory(QFileInfo(QStringLiteral(TAVELIN_UIRES_DIR)).path());
    }

    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        runtime_ = std::make_unique<QTemporaryDir>();
        qputenv("TAVELIN_HOME", home_->path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime_->path().toUtf8());
        boxes_.shown.clear();
    }

    void commandLineHidesOnlyForExactlyHid_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("-hid") << QStringList{"-hid"} << true;
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("capitals") << QStringList{"-HID"} << false;
        QTest::newRow("leading space") << QStringList{" -hid"} << false;
        QTest::newRow("trailing space") << QStringList{"-hid "} << false;
        QTest::newRow("followed by a word") << QStringList{"-hid", "x"} << false;
        QTest::newRow("other word") << QStringList{"-hidden"} << false;
    }
    void commandLineHidesOnlyForExactlyHid() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, hidden);
        std::vector<std::string> words;
        for (const QString& a : arguments) words.push_back(a.toStdString());
        auto startup = Start(words);
        QVERIFY(startup);
        QWidget* window = startup->mainWindow()->Window();
        QVERIFY(window);
        QCOMPARE(window->isVisible(), !hidden);
        // Shown or not, the keyboard is open and the window carries the instance's property.
        QVERIFY(startup->mainWindow()->link().device.IsOpen());
        QCOMPARE(window->property(startup->instanceName().toUtf8().constData()).toInt(), 1);
    }

    void languageComesFromConfig_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("restoreText");
        QTest::newRow("cn") << QByteArray("<local language=\"cn\" />\n") << QString::fromUtf8("恢复出厂设置");
        QTest::newRow("en") << QByteArray("<local language=\"en\" />\n") << QString("Restore factory settings");
        QTest::newRow("missing") << QByteArray() << QString("Restore factory settings");
    }
    void languageComesFromConfig() {
        QFETCH(QByteArray, config);
        QFETCH(QString, restoreText);
        if (!config.isEmpty()) QVERIFY(test::WriteTextFile(home_->filePath("config.xml"), config));
        auto startup = Start({});
        QVERIFY(startup);
        QWidget* window = startup->mainWindow()->Window();
        QCOMPARE(window->findChild<QPushButton*>("btn_restore_factory")->text(), restoreText);
        // Texts the lighting logic sets are shown translated too.
        startup->mainWindow()->SetLabelText("text_side_brightness", "Speed");
        QCOMPARE(window->findChild<QLabel*>("text_side_brightness")->text(),
                 config.contains("cn") ? QString::fromUtf8("速度") : QString("Speed"));
    }

    void startsWithKeyboardAndEndsWhenTheWindowIsClosed() {
        auto startup = Start({});
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        QVERIFY(main->ThreadsStarted());
        QVERIFY(boxes_.shown.empty());
        auto* version = main->Window()->findChild<QLabel*>("version");
        QVERIFY(version);
        QVERIFY2(version->text().startsWith("Firmware: v"), qPrintable(version->text()));
        QCOMPARE(main->Window()->findChild<QComboBox*>("cbx_in_lv")->currentIndex(), 0);
        // A first start, no effect chosen yet: the list shows none (the keyboard's own setting).
        auto* effectList = main->Window()->findChild<QComboBox*>("cbx_color_effect");
        QCOMPARE(effectList->currentIndex(), -1);
        QCOMPARE(effectList->placeholderText(), QString("Keyboard's own setting"));
        // The close button ends the loop with 0.
        QTimer::singleShot(0, main, [main] { main->Window()->findChild<QPushButton*>("btn_close")->click(); });
        QCOMPARE(startup->Run(), 0);
        QVERIFY(main->IsWindowDestroyed());
    }

    void withoutKeyboardWarnsAndEnds() {
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        platform->simWorld->RemoveDevice(platform->simWorld->wiredKeyboard);
        auto startup = Start({}, platform);
        QVERIFY(startup);
        QCOMPARE(boxes_.shown.size(), size_t(1));
        QCOMPARE(boxes_.shown[0].owner, nullptr);
        QCOMPARE(boxes_.shown[0].caption, QString("Warning"));
        QCOMPARE(boxes_.shown[0].text, QString("Please insert USB device!"));
        QVERIFY(startup->mainWindow()->IsWindowDestroyed());
        QVERIFY(!startup->mainWindow()->ThreadsStarted());
        QCOMPARE(startup->Run(), 0);  // at once: nothing left to wait for
    }

    // Files that are there but do not load are moved aside before anything saves over them, and
    // one message says where they went.
    void settingsFilesThatDoNotLoadAreKeptAsideAndTheUserIsTold() {
        const QByteArray typo = "<config/><macro><group name=\"mine\">";
        QVERIFY(test::WriteTextFile(home_->filePath("macro.xml"), typo));
        QVERIFY(test::WriteTextFile(home_->filePath("record.xml"), "hello"));
        QVERIFY(test::WriteTextFile(home_->filePath("ledeffect.xml"), "<effect sel=\"3\"><item speed=\"1\"></effect>"));
        auto startup = Start({});
        QVERIFY(startup);
        QTRY_COMPARE(boxes_.shown.size(), size_t(1));
        const QString text = boxes_.shown[0].text;
        QDir home(home_->path());
        const QStringList aside = home.entryList({"*.unreadable-*"}, QDir::Files);
        QCOMPARE(aside.size(), 3);
        for (const QString& name : aside) QVERIFY2(text.contains(home.filePath(name)), qPrintable(text));
        const QStringList macroAside = home.entryList({"macro.xml.unreadable-*"}, QDir::Files);
        QCOMPARE(macroAside.size(), 1);
        QCOMPARE(ReadFile(home.filePath(macroAside[0])), typo);
        // Saves from now on write new files and leave the kept ones alone.
        QVERIFY(startup->state().macros.AddGroup());
        QCOMPARE(ReadFile(home.filePath(macroAside[0])), typo);
        QCOMPARE(home.entryList({"*.unreadable-*"}, QDir::Files).size(), 3);
    }

    void assignedKeysAreCheckedWithTheirTips() {
        QVERIFY(test::WriteTextFile(home_->filePath("record.xml"),
                                    "<?xml version=\"1.0\"?>\n"
                                    "<record code=\"70004\" play=\"1\" type=\"1\" repeat=\"1\" name=\"A\" group=\"B\" />\n"
                                    "<record code=\"70005\" play=\"0\" type=\"0\" repeat=\"1\" name=\"B\" group=\"\" />\n"));
        auto startup = Start({});
        QVERIFY(startup);
        CoordButtonImage* picture = startup->mainWindow()->keyboardPicture();
        QVERIFY(picture);
        CoordButtonItem a, b, c;
        QVERIFY(picture->GetItem(4, &a) && picture->GetItem(5, &b) && picture->GetItem(6, &c));
        QCOMPARE(a.checked, 1);
        QCOMPARE(QString::fromStdString(a.tip), QString("A : B"));
        QCOMPARE(b.checked, 1);
        QCOMPARE(QString::fromStdString(b.tip), QString("B"));
        QCOMPARE(c.checked, 0);
    }

    void lightingListsAndSlidersReachTheKeyboard() {
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        auto startup = Start({}, platform);
        QVERIFY(startup);
        QWidget* window = startup->mainWindow()->Window();
        auto keyboard = platform->simWorld->wiredKeyboard;

        // Effect 3 from the list: sent as code 4 with the effect's stored brightness and speed.
        auto* effects = window->findChild<QComboBox*>("cbx_color_effect");
        auto* brightness = window->findChild<QSlider*>("bar_const_brightness_1");
        auto* speed = window->findChild<QSlider*>("bar_general_speed_1");
        QVERIFY(effects && brightness && speed);
        effects->setCurrentIndex(3);
        SimLightingState lights = keyboard->Lighting();
        QCOMPARE(lights.effectCode, 4);
        QCOMPARE(lights.brightness, brightness->value());
        QCOMPARE(lights.speed, speed->value());

        // Moving a slider stores the value and sends the effect again.
        const int moved = brightness->value() == brightness->maximum() ? brightness->minimum() : brightness->maximum();
        brightness->setValue(moved);
        lights = keyboard->Lighting();
        QCOMPARE(lights.effectCode, 4);
        QCOMPARE(lights.brightness, moved);
        const auto last = keyboard->Received().back();
        QCOMPARE(last.bytes[0], uint8_t(0x07));
        QCOMPARE(last.bytes[3], uint8_t(4));
        QCOMPARE(int(last.bytes[4]), moved);

        // The side light the same way.
        auto* sides = window->findChild<QComboBox*>("cbx_side_color_effect");
        auto* side = window->findChild<QSlider*>("bar_side_brightness");
        QVERIFY(sides && side);
        sides->setCurrentIndex(5);
        QCOMPARE(keyboard->Lighting().sideMode, 5);
        const int sideMoved = side->value() == side->maximum() ? side->minimum() : side->maximum();
        side->setValue(sideMoved);
        QCOMPARE(keyboard->Lighting().sideBrightness, sideMoved);
        QCOMPARE(keyboard->Lighting().sideMode, 5);
        QVERIFY(QFileInfo::exists(home_->filePath("ledeffect.xml")));
        QVERIFY(QFileInfo::exists(home_->filePath("sidemodel.xml")));
    }

    // Every control the lighting logic is bound to, driven as the user drives it in the window,
    // reaches the keyboard.
    void everyBoundLightingControlSends() {
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        auto startup = Start({}, platform);
        QVERIFY(startup);
        QWidget* window = startup->mainWindow()->Window();
        auto keyboard = platform->simWorld->wiredKeyboard;
        window->findChild<QComboBox*>("cbx_color_effect")->setCurrentIndex(3);
        for (const lighting_control::ControlBinding& binding : lighting_control::kBindings) {
            const QString name = QString::fromUtf8(binding.name.data(), qsizetype(binding.name.size()));
            const size_t before = keyboard->Received().size();
            QWidget* control = window->findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            if (auto* list = qobject_cast<QComboBox*>(control)) {
                QCOMPARE(binding.event, ControlEvent::SelectionChanged);
                list->setCurrentIndex(list->currentIndex() == 1 ? 2 : 1);
            } else if (auto* slider = qobject_cast<QSlider*>(control)) {
                QCOMPARE(binding.event, ControlEvent::PositionChanged);
                slider->setValue(slider->value() == slider->maximum() ? slider->minimum() : slider->maximum());
            } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                QCOMPARE(binding.event, ControlEvent::Clicked);
                button->click();
            } else {
                QFAIL(qPrintable(name + " is no list, slider or button"));
            }
            const auto received = keyboard->Received();
            QVERIFY2(received.size() > before, qPrintable(name + " sent nothing"));
            QVERIFY2(received.back().command == SimCommand::Lighting || received.back().command == SimCommand::SideLight,
                     qPrintable(name));
        }
    }

    void clickOnAKeyRunsTheMacroWindow_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("checked");
        QTest::addColumn<bool>("listSent");
        QTest::newRow("OK") << "btnOK" << 1 << true;
        QTest::newRow("Cancel") << "btnCancel" << 0 << false;
    }
    void clickOnAKeyRunsTheMacroWindow() {
        QFETCH(QString, button);
        QFETCH(int, checked);
        QFETCH(bool, listSent);
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        auto startup = Start({}, platform);
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        CoordButtonImage* picture = main->keyboardPicture();
        CoordButtonItem key;
        QVERIFY(picture->GetItem(4, &key));
        QCOMPARE(key.checked, 0);

        bool sawKey = false;
        QString title;
        connect(main, &CMainDlg::MacroWindowOpened, this, [&](QDialog* window) {
            sawKey = main->clickedKeys().count(4) == 1;
            QTimer::singleShot(0, window, [&, window] {
                title = window->windowTitle();
                QVERIFY(window->isModal() && window->isVisible());
                // Something to assign: the single key captured earlier.
                startup->state().macros.skcode = 0x00070005;
                window->findChild<QTabWidget*>("tab_macro_mode_selection")->setCurrentIndex(1);
                window->findChild<QPushButton*>(button)->click();
            });
        });
        QTest::mouseClick(picture, Qt::LeftButton, {}, Centre(key));
        main->disconnect(this);
        QVERIFY(sawKey);
        QCOMPARE(title, QString("Key assignment"));
        QVERIFY(picture->GetItem(4, &key));
        QCOMPARE(key.checked, checked);
        QVERIFY(main->macroWindow() == nullptr);
        QVERIFY(main->clickedKeys().empty());
        // The capture driver is put back into its normal mode after the window, an OK sends the
        // assigned-key list; the window's going ends the recording (only held-back keys are
        // reported again) and restarts the capture for the main window's listener.
        std::vector<SimVhidflt::IssuedRequest> controls;
        for (const auto& request : platform->simDriver->filter->Requests())
            if (request.code != IOCTL_FLT_READ_EVENT) controls.push_back(request);
        std::vector<uint32_t> expected{IOCTL_FLT_SET_WORD, IOCTL_FLT_SET_RECORD, IOCTL_FLT_RESTART_1, IOCTL_FLT_RESTART_2};
        if (listSent) expected.insert(expected.begin() + 1, IOCTL_FLT_SET_KEYMAP);
        QVERIFY(controls.size() >= expected.size());
        const size_t first = controls.size() - expected.size();
        for (size_t i = 0; i < expected.size(); ++i) QCOMPARE(controls[first + i].code, expected[i]);
        QCOMPARE(controls[first].input, std::vector<uint8_t>(4, 0));
    }

    // Key A reassigned to B on the macro window's single-key tab: the picture, the stored record,
    // the driver's table, and a press of A reaching the system as B from the virtual device. The
    // delete button undoes all of it.
    void reassignedKeyReachesTheSystemUntilDeleted() {
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        auto startup = Start({}, platform);
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        SimVhidflt& filter = *platform->simDriver->filter;
        SimSystemInput& system = *platform->simDriver->system;
        SimulatorWindow simulator(platform->simWorld, platform->simDriver, main->Window());
        CoordButtonImage* picture = main->keyboardPicture();
        CoordButtonItem key;
        QVERIFY(picture->GetItem(4, &key));

        // The window's answer: on the single-key tab, B pressed on the keyboard, then `button`.
        auto answer = [&](const char* button) {
            connect(main, &CMainDlg::MacroWindowOpened, this, [&, button](QDialog* window) {
                QTimer::singleShot(0, window, [&, button, window] {
                    if (QString(button) == "btnOK") {
                        window->findChild<QTabWidget*>("tab_macro_mode_selection")->setCurrentIndex(1);
                        QVERIFY(filter.AwaitPendingReads(1));
                        filter.PushKey({0x07, 0x05, true});
                        QVERIFY(filter.AwaitPendingReads(1));
                        QCoreApplication::sendPostedEvents(window, CapturedKeyEvent::kType);
                    }
                    window->findChild<QPushButton*>(button)->click();
                });
            });
            QTest::mouseClick(picture, Qt::LeftButton, {}, Centre(key));
            main->disconnect(this);
        };
        // A press and release of A on the simulated keyboard, once the main window's reader has
        // handed both on.
        size_t seen = 0;
        auto pressA = [&] {
            seen = system.Events().size();
            QVERIFY(filter.AwaitPendingReads(1));
            simulator.PressKey(kKeyA);
            QVERIFY(filter.AwaitPendingReads(1));
            simulator.UpdateSystemInput();
        };

        answer("btnOK");
        QVERIFY(picture->GetItem(4, &key));
        QCOMPARE(key.checked, 1);
        QCOMPARE(QString::fromStdString(key.tip), QString("A : B"));
        const QByteArray record = ReadFile(home_->filePath("record.xml"));
        QVERIFY2(record.contains("code=\"70004\"") && record.contains("group=\"B\""), record.constData());
        QCOMPARE(filter.HeldKeys(), (std::vector<HeldKey>{{0x07, 0x04, kKeyTableFlag}}));

        pressA();
        QCOMPARE(SystemKeys(system, seen), (QStringList{"virtual device: key 07:0005 down", "virtual device: key 07:0005 up"}));
        QVERIFY2(simulator.SystemInputText().contains("virtual device: key 07:0005 up"), qPrintable(simulator.SystemInputText()));

        answer("btnDelete");
        QVERIFY(picture->GetItem(4, &key));
        QCOMPARE(key.checked, 0);
        QCOMPARE(QString::fromStdString(key.tip), QString());
        QVERIFY(!ReadFile(home_->filePath("record.xml")).contains("<record"));
        QVERIFY(filter.HeldKeys().empty());

        pressA();
        QCOMPARE(SystemKeys(system, seen), (QStringList{"keyboard: key 07:0004 down", "keyboard: key 07:0004 up"}));
        QVERIFY(simulator.SystemInputText().contains("keyboard: key 07:0004 up"));
    }

    // An assignment stored before the start: the driver holds its key back from the start on and
    // the press reaches the system as the assigned key; the factory restore lets it through again.
    void storedAssignmentWorksFromTheStartUntilFactoryRestore() {
        AssignmentStore seed;
        seed.Load(home_->filePath("record.xml").toStdString());
        QVERIFY(seed.Put({int32_t(kKeyA), 1, 1, 1, "A", "B", {{0x00070005, 0, 0, ""}}}));
        QVERIFY(seed.Save());
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        auto startup = Start({}, platform);
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        SimVhidflt& filter = *platform->simDriver->filter;
        SimSystemInput& system = *platform->simDriver->system;
        QCOMPARE(filter.HeldKeys(), (std::vector<HeldKey>{{0x07, 0x04, kKeyTableFlag}}));

        // A press and release of A; what the system received, once the reader has handed both on.
        auto pressA = [&]() -> QStringList {
            const size_t seen = system.Events().size();
            if (!filter.AwaitPendingReads(1)) return {"no reader waiting"};
            filter.PushKey({0x07, 0x04, true});
            filter.PushKey({0x07, 0x04, false});
            if (!filter.AwaitPendingReads(1)) return {"the reader did not come back"};
            return SystemKeys(system, seen);
        };
        QCOMPARE(pressA(), (QStringList{"virtual device: key 07:0005 down", "virtual device: key 07:0005 up"}));

        main->Window()->findChild<QPushButton*>("btn_restore_factory")->click();
        // The question, then the answer that it is done.
        QCOMPARE(boxes_.shown.size(), size_t(2));
        QCOMPARE(boxes_.shown[1].text, QString("The factory settings are restored."));
        QVERIFY(filter.HeldKeys().empty());
        CoordButtonItem key;
        QVERIFY(main->keyboardPicture()->GetItem(4, &key));
        QCOMPARE(key.checked, 0);
        QCOMPARE(pressA(), (QStringList{"keyboard: key 07:0004 down", "keyboard: key 07:0004 up"}));
    }

    // The keyboard pulled out and put back: the program stays, shows it as not connected with
    // its controls disabled, and on its return applies the assigned keys, sends the lighting again and
    // enables the controls.
    void unpluggedKeyboardIsAwaitedAndTakenUpAgain() {
        AssignmentStore seed;
        seed.Load(home_->filePath("record.xml").toStdString());
        QVERIFY(seed.Put({int32_t(kKeyA), 1, 1, 1, "A", "B", {{0x00070005, 0, 0, ""}}}));
        QVERIFY(seed.Save());
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        auto startup = Start({}, platform);
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        QWidget* window = main->Window();
        auto keyboard = platform->simWorld->wiredKeyboard;
        auto* state = window->findChild<QLabel*>("text_keyboard_state");
        auto* effects = window->findChild<QComboBox*>("cbx_color_effect");
        auto* version = window->findChild<QLabel*>("version");
        QVERIFY(state && effects && version);
        QVERIFY(!state->isVisible());
        effects->setCurrentIndex(3);
        const QString versionShown = version->text();
        QVERIFY2(versionShown.contains("v1."), qPrintable(versionShown));
        const QImage pictureShown = main->keyboardPicture()->grab().toImage();
        auto* content = window->findChild<QWidget*>("content_scroll")->findChild<QWidget*>();
        const QSize contentNeeds = content->minimumSizeHint();

        platform->simWorld->RemoveDevice(keyboard);
        QCoreApplication::processEvents();
        QVERIFY(main->IsDisconnected());
        QVERIFY(!main->IsWindowDestroyed());
        QVERIFY(window->isVisible());
        QVERIFY(state->isVisible());
        QVERIFY(!effects->isEnabled());
        QVERIFY(!main->keyboardPicture()->isEnabled());
        // The picture looks inactive and the firmware line no longer names the old version.
        const QImage pictureAway = main->keyboardPicture()->grab().toImage();
        QVERIFY2(GreySpread(pictureAway) < 0.6 * GreySpread(pictureShown),
                 qPrintable(QString("grey spread %1 against %2").arg(GreySpread(pictureAway)).arg(GreySpread(pictureShown))));
        QCOMPARE(version->text(), QString("Firmware: not connected"));
        // The line takes the place of the click hint: the content asks for no more room.
        QVERIFY(!window->findChild<QLabel*>("text_click_hint")->isVisible());
        QCOMPARE(content->minimumSizeHint(), contentNeeds);
        QVERIFY(main->menus()->tray().icon()->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable());

        const size_t reportsBefore = keyboard->Received().size();
        platform->simWorld->AddDevice(keyboard);
        QCoreApplication::processEvents();
        QVERIFY(!main->IsDisconnected());
        QVERIFY(main->link().device.IsOpen());
        QVERIFY(!state->isVisible());
        QVERIFY(effects->isEnabled());
        QVERIFY(main->keyboardPicture()->isEnabled());
        QCOMPARE(version->text(), versionShown);
        QVERIFY(main->keyboardPicture()->grab().toImage() == pictureShown);
        bool effectSent = false, sideSent = false;
        const auto reports = keyboard->Received();
        for (size_t i = reportsBefore; i < reports.size(); ++i) {
            effectSent |= reports[i].command == SimCommand::Lighting;
            sideSent |= reports[i].command == SimCommand::SideLight;
        }
        QVERIFY2(effectSent && sideSent, "the effect and the side mode are sent again");
        QCOMPARE(keyboard->Lighting().effectCode, 4);
        // The assignment is in force on the returned keyboard: A reaches the system as B.
        SimVhidflt& filter = *platform->simDriver->filter;
        SimSystemInput& system = *platform->simDriver->system;
        QCOMPARE(filter.HeldKeys(), (std::vector<HeldKey>{{0x07, 0x04, kKeyTableFlag}}));
        const size_t seen = system.Events().size();
        QVERIFY(filter.AwaitPendingReads(1));
        filter.PushKey({0x07, 0x04, true});
        filter.PushKey({0x07, 0x04, false});
        QVERIFY(filter.AwaitPendingReads(1));
        QCOMPARE(SystemKeys(system, seen), (QStringList{"virtual device: key 07:0005 down", "virtual device: key 07:0005 up"}));
    }

    // The service not running when the program starts (it starts at login before the service is
    // up, or the service is stopped for an upgrade), then started, then restarted: each time the
    // program finds it by itself, sends its table and the reassigned key plays its replacement
    // through the service's new virtual device.
    void serviceStartedOrRestartedAfterTheProgramIsFoundByItself() {
        AssignmentStore seed;
        seed.Load(home_->filePath("record.xml").toStdString());
        QVERIFY(seed.Put({int32_t(kKeyA), 1, 1, 1, "A", "B", {{0x00070005, 0, 0, ""}}}));
        QVERIFY(seed.Save());
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        SimDriverPackage& package = *platform->simDriver;
        platform->simWorld->RemoveDevice(package.virtualDevice);
        package.filter->SetInstalled(false);
        package.tool->SetStartable(false);  // nothing but the system starts the service
        auto startup = Start({"-hid"}, platform);
        QVERIFY(startup);
        SimVhidflt& filter = *package.filter;
        SimSystemInput& system = *package.system;
        auto pressA = [&]() -> QStringList {
            const size_t seen = system.Events().size();
            if (!filter.AwaitPendingReads(1)) return {"no reader waiting"};
            filter.PushKey({0x07, 0x04, true});
            filter.PushKey({0x07, 0x04, false});
            if (!filter.AwaitPendingReads(1)) return {"the reader did not come back"};
            return SystemKeys(system, seen);
        };

        // The service starts and makes its virtual device.
        filter.SetInstalled(true);
        package.virtualDevice->Plugged();
        platform->simWorld->AddDevice(package.virtualDevice);
        QTRY_COMPARE(filter.HeldKeys(), (std::vector<HeldKey>{{0x07, 0x04, kKeyTableFlag}}));
        QCOMPARE(pressA(), (QStringList{"virtual device: key 07:0005 down", "virtual device: key 07:0005 up"}));

        // Restarted, as an upgrade does: a new daemon with an empty table and a new virtual device.
        filter.RestartDaemon();
        QTRY_COMPARE(filter.HeldKeys(), (std::vector<HeldKey>{{0x07, 0x04, kKeyTableFlag}}));
        QCOMPARE(pressA(), (QStringList{"virtual device: key 07:0005 down", "virtual device: key 07:0005 up"}));
    }

    // Whatever ends the macro window from outside (the tray's Exit, the keyboard pulled out), it
    // closes as cancelled and nothing is deleted under its running loop (the GUI tests run once
    // under AddressSanitizer, which would report that).
    void macroWindowEndsCleanlyWhenClosedFromOutside_data() {
        QTest::addColumn<bool>("exit");
        QTest::newRow("tray Exit") << true;
        QTest::newRow("keyboard pulled out") << false;
    }
    void macroWindowEndsCleanlyWhenClosedFromOutside() {
        QFETCH(bool, exit);
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        auto startup = Start({}, platform);
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        CoordButtonImage* picture = main->keyboardPicture();
        CoordButtonItem key;
        QVERIFY(picture->GetItem(4, &key));
        QPointer<QDialog> opened;
        connect(main, &CMainDlg::MacroWindowOpened, this, [&](QDialog* window) {
            opened = window;
            QTimer::singleShot(0, window, [&] {
                QVERIFY(opened->windowModality() == Qt::WindowModal);
                if (exit)
                    main->menus()->OnMenuCommand(kMenuClose);
                else
                    platform->simWorld->RemoveDevice(platform->simWorld->wiredKeyboard);
            });
        });
        QTest::mouseClick(picture, Qt::LeftButton, {}, Centre(key));
        main->disconnect(this);
        QVERIFY(opened.isNull());
        QVERIFY(main->macroWindow() == nullptr);
        QVERIFY(picture->GetItem(4, &key) && key.checked == 0);
        if (exit) {
            QVERIFY(main->IsWindowDestroyed());
            QCOMPARE(startup->Run(), 0);
        } else {
            QVERIFY(main->IsDisconnected());
            QVERIFY(!main->IsWindowDestroyed());
        }
    }

    void teardownReleasesCaptureAndKeyboard() {
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        auto startup = Start({}, platform);
        QVERIFY(startup);
        QVERIFY(startup->mainWindow()->filterMonitor().ReaderRunning());
        QVERIFY(platform->simDriver->filter->OpenDevices() > 0);
        const size_t carriers = platform->simDriver->virtualDevice->Writes().size();
        startup.reset();
        // All four input reports sent empty, so nothing injected stays down.
        QCOMPARE(platform->simDriver->virtualDevice->Writes().size(), carriers + 4);
        // The driver's key table emptied, its handles closed, the keyboard closed.
        const auto requests = platform->simDriver->filter->Requests();
        QVERIFY(!requests.empty());
        QCOMPARE(requests.back().code, IOCTL_FLT_SET_KEYS);
        QCOMPARE(requests.back().input, std::vector<uint8_t>(256, 0));
        QCOMPARE(platform->simDriver->filter->OpenDevices(), size_t(0));
    }

    void buttonDownOrNoKeyboardOpensNothing() {
        auto startup = Start({});
        QVERIFY(startup);
        CMainDlg* main = startup->mainWindow();
        QSignalSpy opened(main, &CMainDlg::MacroWindowOpened);
        QCOMPARE(main->OnCoordButtonClick(4, "A", 0, 0, 1, 1), 0);
        main->link().device.Close();
        QCOMPARE(main->OnCoordButtonClick(4, "A", 1, 0, 1, 1), 0);
        QCOMPARE(opened.count(), 0);
    }

    // The program started a second time, as a user clicks its menu entry again: it exits 0 at
    // once, leaves the settings directory as it was and the first instance shows its window.
    void secondStartBringsTheFirstWindowBackAndExitsZero() {
        auto startup = Start({"-hid"});
        QVERIFY(startup);
        QWidget* window = startup->mainWindow()->Window();
        QVERIFY(!window->isVisible());
        QVERIFY(test::WriteTextFile(home_->filePath("sidemodel.xml"), "<effect sel=\"2\"><item"));
        const auto files = SettingsFiles();

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TAVELIN_PLATFORM", "sim-wired");
        second.setProcessEnvironment(env);
        QSignalSpy finished(&second, &QProcess::finished);
        second.start(TAVELIN_PROGRAM, {});
        QVERIFY(finished.wait(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(SettingsFiles(), files);
    }

    // A second start while the first runs, with the service running or stopped for an upgrade:
    // it finds the first before it does anything. It runs no installer, lets go of none of the
    // keys the first holds down on the virtual device, writes no file (not even over a settings
    // file the first could not read), and asks the first to show its window.
    void secondStartTouchesNothingOfTheFirst_data() {
        QTest::addColumn<bool>("serviceRuns");
        QTest::newRow("service running") << true;
        QTest::newRow("service stopped") << false;
    }
    void secondStartTouchesNothingOfTheFirst() {
        QFETCH(bool, serviceRuns);
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        auto first = Start({"-hid"}, platform);
        QVERIFY(first);
        QWidget* window = first->mainWindow()->Window();
        QVERIFY(!window->isVisible());
        SimDriverPackage& package = *platform->simDriver;
        if (!serviceRuns) {
            platform->simWorld->RemoveDevice(package.virtualDevice);
            package.filter->SetInstalled(false);
        }
        // A settings file broken by hand while the first runs: only the first may deal with it.
        QVERIFY(test::WriteTextFile(home_->filePath("sidemodel.xml"), "<effect sel=\"2\"><item"));
        const auto files = SettingsFiles();
        const size_t runs = package.tool->Runs().size();
        const size_t carriers = package.virtualDevice->Writes().size();

        StartupOptions options;
        options.arguments = {};
        options.platform = platform;
        options.messageBoxes = &boxes_;
        auto second = test::StartProgram(std::move(options));
        QVERIFY(!second);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(package.tool->Runs().size(), runs);
        QCOMPARE(package.virtualDevice->Writes().size(), carriers);
        QCOMPARE(SettingsFiles(), files);
        QVERIFY(boxes_.shown.empty());
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
