#pragma once
// The demo's view of the simulated world, beside the main window on the sim platforms: what the
// keyboard (or receiver) last received, in words, buttons that plug and unplug it, a key of the
// simulated keyboard to press (through the simulated capture driver), and what the system
// received as input (the keys passed on and what the virtual device produced).
#include <memory>

#include <QStringList>
#include <QPointer>
#include <QWidget>

#include "platform/sim/sim_world.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tavelin {
struct SimDriverPackage;
}

namespace tavelin::app {

class SimulatorWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the effect and side-mode names from the main window's lists (so they are the
    // interface's own, in its language) and the keys from its keyboard picture. Without a
    // driver package, no key can be pressed.
    SimulatorWindow(std::shared_ptr<SimWorld> world, std::shared_ptr<SimDriverPackage> driver, QWidget* mainWindow);
    ~SimulatorWindow() override;

    void ShowBeside(QWidget* mainWindow);

    // What the labels say, for tests and for the window itself.
    QString LightingText() const;
    QString LastReportText() const;
    QString SystemInputText() const;
    // Presses and releases the key `keyCode` (page << 16 | usage) on the simulated keyboard.
    void PressKey(uint32_t keyCode);
    // Shows what the system received since the last look.
    void UpdateSystemInput();

    // In words: effect `code` as the keyboard received it (0, or list index + 1).
    static QString EffectText(int code, const QStringList& names);
    static QString SideModeText(int mode, const QStringList& names);

protected:
    // A language switch: every text is taken again in the new language.
    void changeEvent(QEvent* event) override;

private:
    struct DeviceRow {
        std::shared_ptr<SimRecordingDevice> device;
        QString title;
        QLabel* state = nullptr;
        QPushButton* plug = nullptr;
    };
    void OnReport(const QString& device, const SimReceivedReport& report, const SimLightingState& lighting);
    void UpdatePlugStates();

    std::shared_ptr<SimWorld> world_;
    std::shared_ptr<SimDriverPackage> driver_;
    QComboBox* keys_ = nullptr;
    QLabel* systemInput_ = nullptr;
    QTimer* inputPoll_ = nullptr;
    size_t inputSeen_ = 0;
    QStringList effectNames_;
    QStringList sideNames_;
    std::vector<DeviceRow> rows_;
    QLabel* lighting_ = nullptr;
    QLabel* lastReport_ = nullptr;
    int subscription_ = 0;
    QPointer<QWidget> mainWindow_;
    SimLightingState shownLighting_;
    QString lastDevice_;  // the untranslated name of the device of the last report, empty before one
    SimReceivedReport lastReportData_;
};

}  // namespace tavelin::app
