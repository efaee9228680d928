// The demo's simulator window: what the simulated keyboard received, in the interface's words,
// and plugging and unplugging it, in either language.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/language.h"

#include "app/simulator_window.h"
#include "app/ui_package.h"
#include "keyboard/keyboard_link.h"
#include "platform/select/platform_select.h"

using namespace tavelin;
using namespace tavelin::app;

class SimulatorWindowTest : public QObject {
    Q_OBJECT
private:
    UiPackage package_;

private slots:
    void initTestCase() {
        QVERIFY(package_.Open(TAVELIN_UIRES_DIR));
        OverrideApplicationDirectory(QFileInfo(QStringLiteral(TAVELIN_UIRES_DIR)).path());
    }

    void effectCodesInWords() {
        const QStringList names{"Static", "Breathing", "Spectrum cycle"};
        QCOMPARE(SimulatorWindow::EffectText(0, names), QString("Static"));
        QCOMPARE(SimulatorWindow::EffectText(2, names), QString("Breathing"));
        QCOMPARE(SimulatorWindow::EffectText(3, names), QString("Spectrum cycle"));
        QVERIFY(SimulatorWindow::EffectText(1, names).contains("unknown"));  // no effect sends 1
        QVERIFY(SimulatorWindow::EffectText(9, names).contains("unknown"));
        QCOMPARE(SimulatorWindow::SideModeText(1, names), QString("Breathing"));
    }

    void showsWhatTheKeyboardReceivedAndPlugsIt() {
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        std::unique_ptr<QWidget> main(package_.LoadLayout("LAYOUT:XML_MAINWND"));
        QVERIFY(main);
        SimulatorWindow simulator(platform->simWorld, platform->simDriver, main.get());
        QVERIFY(simulator.LightingText().contains("nothing yet"));

        KeyboardLink link(*platform->hid, *platform->locks, *platform->clock);
        QCOMPARE(link.OpenKeyboard(), 1);
        // Effect 1 (code 2) at brightness 3, speed 4; side mode 2 at brightness 5.
        const uint8_t effect[] = {0xFF, 2, 3, 4, 0, 0};
        QCOMPARE(link.SendCommandReport(BuildCommandReport(kCommandSetLighting, effect)), 1);
        const uint8_t side[] = {0xFF, 0x20, 0, 0, 0x52, 0};
        QCOMPARE(link.SendCommandReport(BuildCommandReport(kCommandSetLighting, side)), 1);
        QTRY_VERIFY(simulator.LightingText().contains("Side light: Colour cycle"));
        QVERIFY2(simulator.LightingText().contains("Effect: Breathing"), qPrintable(simulator.LightingText()));
        QVERIFY(simulator.LightingText().contains("Brightness: 3   Speed: 4"));
        QVERIFY(simulator.LightingText().contains("Side brightness: 5"));
        QVERIFY(simulator.LastReportText().contains("07 FF FF 20 00 00 52 00"));

        // A key of the simulated keyboard goes through the capture driver to the system.
        QVERIFY(simulator.findChild<QComboBox*>("sim_keys")->count() > 100);
        simulator.PressKey(0x00070004);
        simulator.UpdateSystemInput();
        QVERIFY2(simulator.SystemInputText().contains("keyboard: key 07:0004 down"), qPrintable(simulator.SystemInputText()));
        QVERIFY(simulator.SystemInputText().contains("keyboard: key 07:0004 up"));

        QPushButton* plug = simulator.findChildren<QPushButton*>().value(0);
        QVERIFY(plug);
        QCOMPARE(plug->text(), QString("Unplug"));
        plug->click();
        QVERIFY(!platform->simWorld->IsPresent(*platform->simWorld->wiredKeyboard));
        QCOMPARE(plug->text(), QString("Plug in"));
        plug->click();
        QVERIFY(platform->simWorld->IsPresent(*platform->simWorld->wiredKeyboard));
    }

    // A language switch while it is open: every text it shows, the title, the plug states and
    // what it reported already are said again in Chinese, and the same as before on the way back.
    void languageSwitchRetranslatesEveryText() {
        std::shared_ptr<SimPlatform> platform = MakeSimPlatform("sim-wired");
        std::unique_ptr<QWidget> main(package_.LoadLayout("LAYOUT:XML_MAINWND"));
        QVERIFY(main);
        SimulatorWindow simulator(platform->simWorld, platform->simDriver, main.get());
        KeyboardLink link(*platform->hid, *platform->locks, *platform->clock);
        QCOMPARE(link.OpenKeyboard(), 1);
        const uint8_t effect[] = {0xFF, 2, 3, 4, 0, 0};
        QCOMPARE(link.SendCommandReport(BuildCommandReport(kCommandSetLighting, effect)), 1);
        QTRY_VERIFY(simulator.LastReportText().contains("07 FF"));
        // The key's way to the system runs on the capture thread: its last event is awaited.
        simulator.PressKey(0x00070004);
        QTRY_VERIFY((simulator.UpdateSystemInput(), simulator.SystemInputText().contains("07:0004 up")));

        // Each text the window shows, by widget.
        auto texts = [&simulator] {
            std::map<QString, QString> shown{{"title", simulator.windowTitle()}};
            int n = 0;
            for (QWidget* child : simulator.findChildren<QWidget*>()) {
                QString text;
                if (auto* label = qobject_cast<QLabel*>(child)) text = label->text();
                else if (auto* button = qobject_cast<QPushButton*>(child)) text = button->text();
                else continue;
                shown[QString("%1 %2").arg(child->metaObject()->className()).arg(n++)] = text;
            }
            return shown;
        };
        const std::map<QString, QString> english = texts();
        TranslatorManager translators;
        // What the keyboard received is said again once every window has taken in the switch.
        QVERIFY(InstallLanguage(translators, package_, true));
        QTRY_VERIFY(simulator.LightingText().contains(QString::fromUtf8("呼吸")));
        const std::map<QString, QString> chinese = texts();
        QCOMPARE(chinese.size(), english.size());
        QStringList unchanged;
        for (const auto& [widget, text] : english)
            if (chinese.at(widget) == text) unchanged << widget + ": " + text;
        QVERIFY2(unchanged.isEmpty(), qPrintable(unchanged.join("; ")));
        QVERIFY(simulator.LastReportText().contains("07 FF FF 02 03 04"));  // the report itself stays

        QVERIFY(InstallLanguage(translators, package_, false));
        QTRY_VERIFY(simulator.LightingText().contains("Breathing"));
        const std::map<QString, QString> back = texts();
        QStringList differ;
        for (const auto& [widget, text] : english)
            if (back.at(widget) != text) differ << widget + ": " + text + " / " + back.at(widget);
        QVERIFY2(differ.isEmpty(), qPrintable(differ.join("; ")));
    }
};

QTEST_MAIN(SimulatorWindowTest)
#include "simulator_window_test.moc"
