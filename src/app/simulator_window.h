#pragma once
// The demo's view of the simulated world, beside the main window on the sim platforms: what the
// keyboard (or receiver) last received, in words, and buttons that plug and unplug it.
#include <memory>

#include <QStringList>
#include <QWidget>

#include "platform/sim/sim_world.h"

class QLabel;
class QPushButton;

namespace tavelin::app {

class SimulatorWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the effect and side-mode names from the main window's lists (so they are the
    // interface's own, in its language).
    SimulatorWindow(std::shared_ptr<SimWorld> world, QWidget* mainWindow);
    ~SimulatorWindow() override;

    void ShowBeside(QWidget* mainWindow);

    // What the labels say, for tests and for the window itself.
    QString LightingText() const;
    QString LastReportText() const;

    // In words: effect `code` as the keyboard received it (0, or list index + 1).
    static QString EffectText(int code, const QStringList& names);
    static QString SideModeText(int mode, const QStringList& names);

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
    QStringList effectNames_;
    QStringList sideNames_;
    std::vector<DeviceRow> rows_;
    QLabel* lighting_ = nullptr;
    QLabel* lastReport_ = nullptr;
    int subscription_ = 0;
};

}  // namespace tavelin::app
