/*
 * A side window that shows the simulated world's state: what a device last received, plug buttons
 * for the wired keyboard and the receiver, a key picker that drives the simulated capture driver,
 * and what the simulated system got as input. Device reports and world changes arrive on other
 * threads and are posted to this window's thread as queued calls into OnReport and
 * UpdatePlugStates. System input has no notification and is polled by a timer. The names of
 * effects, modes and keys are read from the main window's widgets by object name. Translated texts
 * keep their English source in a "source" property, so changeEvent can translate them again after
 * a language switch.
 */
#include "app/simulator_window.h"

#include <QAbstractButton>
#include <QEvent>

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/coord_button_image.h"
#include "platform/sim/sim_system_input.h"
// The driver package runs the capture daemon, which is Linux code: the Windows build's sim worlds
// have none (the window is then given no package), so there it is only named.
#ifndef _WIN32
#include "platform/sim/sim_driver_package.h"
#endif

namespace tavelin::app {
namespace {

// Every text of this window shares the "Simulator" translation context.
QString Tr(const char* text) { return QCoreApplication::translate("Simulator", text); }

// Returns the item texts of the main window's combo box with this object name, in list order. The
// list is empty when the window is null or has no such child; every code then shows as unknown.
QStringList ListEntries(QWidget* window, const char* name) {
    QStringList entries;
    if (!window) return entries;
    if (auto* box = window->findChild<QComboBox*>(QString::fromLatin1(name)))
        for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
    return entries;
}

// Gives two upper-case hex digits per byte, separated by spaces: bytes 0x0a and 0xff give "0A FF".
QString Hex(const std::vector<uint8_t>& bytes) {
    QStringList parts;
    for (uint8_t b : bytes) parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(u' ');
}

#ifndef _WIN32
// A press is a down report followed by an up report, so the key never stays held on the simulated
// keyboard.
void PushKey(SimDriverPackage& driver, uint8_t page, uint16_t usage) {
    driver.filter->PushKey({page, usage, true});
    driver.filter->PushKey({page, usage, false});
}
std::vector<SystemInputEvent> SystemEvents(const SimDriverPackage& driver) { return driver.system->Events(); }
#else
// Without the capture daemon a press does nothing and the system has received nothing.
void PushKey(SimDriverPackage&, uint8_t, uint16_t) {}
std::vector<SystemInputEvent> SystemEvents(const SimDriverPackage&) { return {}; }
#endif

}  // namespace

QString SimulatorWindow::EffectText(int code, const QStringList& names) {
    if (code < 0) return Tr("nothing yet");
    // Codes above 1 count from one, so codes 0 and 1 would both land on index 0; code 1 is
    // therefore shown as unknown. With the names Off, Wave, Breath: code 0 gives Off, code 3 gives
    // Breath, and code 1 or code 4 gives the unknown text.
    const int index = code == 0 ? 0 : code - 1;
    if (code != 1 && index < names.size()) return names[index];
    return Tr("unknown effect code %1").arg(code);
}

// Side modes are list indexes as they are: mode 2 with three names gives the third.
QString SimulatorWindow::SideModeText(int mode, const QStringList& names) {
    if (mode < 0) return Tr("nothing yet");
    if (mode < names.size()) return names[mode];
    return Tr("unknown mode %1").arg(mode);
}

SimulatorWindow::SimulatorWindow(std::shared_ptr<SimWorld> world, std::shared_ptr<SimDriverPackage> driver,
                                 QWidget* mainWindow)
    : world_(std::move(world)),
      driver_(std::move(driver)),
      effectNames_(ListEntries(mainWindow, "cbx_color_effect")),
      sideNames_(ListEntries(mainWindow, "cbx_side_color_effect")),
      mainWindow_(mainWindow) {
    setWindowTitle(Tr("Keyboard simulator"));
    setObjectName(QStringLiteral("simulator"));
    // The program's theme: a dark window with panels.
    setProperty("role", QStringLiteral("window"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    // Each panel is a themed frame with a heading, appended to the window's layout in call order.
    // The heading keeps its English title in "source" for changeEvent.
    auto panel = [this, layout](const char* title) {
        auto* frame = new QFrame(this);
        frame->setProperty("role", QStringLiteral("panel"));
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(14, 10, 14, 12);
        auto* heading = new QLabel(Tr(title), frame);
        heading->setProperty("role", QStringLiteral("heading"));
        heading->setProperty("source", QString::fromLatin1(title));
        frameLayout->addWidget(heading);
        layout->addWidget(frame);
        return frame;
    };

    QFrame* devices = panel("Devices");
    auto* deviceLayout = new QFormLayout;
    static_cast<QVBoxLayout*>(devices->layout())->addLayout(deviceLayout);
    // The titles stay in English because they double as translation sources; they are translated
    // where they are shown.
    rows_.push_back({world_->wiredKeyboard, QStringLiteral("Keyboard (cable)")});
    rows_.push_back({world_->receiver, QStringLiteral("Wireless receiver")});
    for (DeviceRow& row : rows_) {
        auto* line = new QWidget(devices);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        row.state = new QLabel(line);
        row.plug = new QPushButton(line);
        lineLayout->addWidget(row.state, 1);
        lineLayout->addWidget(row.plug);
        auto* name = new QLabel(Tr(row.title.toLatin1().constData()), devices);
        name->setProperty("role", QStringLiteral("field"));
        name->setProperty("source", row.title);
        deviceLayout->addRow(name, line);
        // These are copies for the lambdas, so the lambdas do not depend on the row they were made
        // from.
        std::shared_ptr<SimRecordingDevice> device = row.device;
        const QString title = row.title;
        // Toggles presence and redraws at once, rather than waiting for the queued world
        // notification.
        connect(row.plug, &QPushButton::clicked, this, [this, device] {
            if (world_->IsPresent(*device))
                world_->RemoveDevice(device);
            else
                world_->AddDevice(device);
            UpdatePlugStates();
        });
        // The observer runs on the thread that sent the report, with the device locked: it only
        // posts a copy to this window's thread.
        device->SetObserver([this, title](const SimReceivedReport& report, const SimLightingState& lighting) {
            QMetaObject::invokeMethod(this, [this, title, report, lighting] { OnReport(title, report, lighting); },
                                      Qt::QueuedConnection);
        });
    }
    QFrame* received = panel("The keyboard's lights");
    auto* receivedLayout = static_cast<QVBoxLayout*>(received->layout());
    lighting_ = new QLabel(received);
    lighting_->setObjectName(QStringLiteral("sim_lighting"));
    lastReport_ = new QLabel(received);
    lastReport_->setObjectName(QStringLiteral("sim_last_report"));
    lastReport_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lastReport_->setWordWrap(true);
    receivedLayout->addWidget(lighting_);
    receivedLayout->addWidget(lastReport_);

    QFrame* input = panel("Keys");
    auto* inputLayout = static_cast<QVBoxLayout*>(input->layout());
    auto* pressLine = new QHBoxLayout;
    keys_ = new QComboBox(input);
    keys_->setObjectName(QStringLiteral("sim_keys"));
    // Only picture items with a positive id and a positive va become keys. Each item's data packs
    // va into the upper 16 bits and id into the lower: va 7 and id 4 give 0x00070004, which
    // PressKey splits back into page 7 and usage 4.
    if (auto* picture = mainWindow ? mainWindow->findChild<CoordButtonImage*>(QStringLiteral("img_keyboard")) : nullptr)
        for (const CoordButtonItem& item : picture->Items())
            if (item.id > 0 && item.va > 0)
                keys_->addItem(QString::fromStdString(item.name),
                               QVariant::fromValue((static_cast<uint32_t>(item.va) << 16) | static_cast<uint32_t>(item.id & 0xFFFF)));
    auto* press = new QPushButton(Tr("Press"), input);
    press->setProperty("source", QStringLiteral("Press"));
    press->setObjectName(QStringLiteral("sim_press"));
    // Without a driver package or without any key, the button stays disabled.
    press->setEnabled(driver_ != nullptr && keys_->count() > 0);
    connect(press, &QPushButton::clicked, this, [this] { PressKey(keys_->currentData().toUInt()); });
    pressLine->addWidget(keys_, 1);
    pressLine->addWidget(press);
    inputLayout->addLayout(pressLine);
    systemInput_ = new QLabel(Tr("The system received: nothing yet"), input);
    systemInput_->setObjectName(QStringLiteral("sim_system_input"));
    systemInput_->setWordWrap(true);
    inputLayout->addWidget(systemInput_);
    // The simulated system has no notification of its own; a look five times a second is plenty
    // for a person watching.
    inputPoll_ = new QTimer(this);
    inputPoll_->setInterval(200);
    connect(inputPoll_, &QTimer::timeout, this, &SimulatorWindow::UpdateSystemInput);
    // The timer runs only with a driver package, since UpdateSystemInput has nothing to read
    // without one.
    if (driver_) inputPoll_->start();

    // The starting lights are those of the last present row, or a default state when neither
    // device is present. The empty device name keeps OnReport from showing a report, so the
    // last-report label is set by hand.
    SimLightingState initial;
    for (const DeviceRow& row : rows_)
        if (world_->IsPresent(*row.device)) initial = row.device->Lighting();
    OnReport({}, {}, initial);
    lastReport_->setText(Tr("Last report: none yet"));

    // World changes can come from other threads; the redraw is queued onto this window's thread.
    subscription_ = world_->Subscribe([this](const SimHidChange&) {
        QMetaObject::invokeMethod(this, [this] { UpdatePlugStates(); }, Qt::QueuedConnection);
    });
    UpdatePlugStates();
    setMinimumWidth(360);
}

// Unsubscribing and clearing the observers stops the world and the devices from keeping callbacks
// that capture this window.
SimulatorWindow::~SimulatorWindow() {
    world_->Unsubscribe(subscription_);
    for (DeviceRow& row : rows_) row.device->SetObserver({});
}

void SimulatorWindow::ShowBeside(QWidget* mainWindow) {
    adjustSize();
    if (mainWindow) {
        QRect area = mainWindow->screen() ? mainWindow->screen()->availableGeometry() : QRect();
        // The pair side by side, centred, when the screen is wide enough; else below the main
        // window, else where it fits.
        const QRect frame = mainWindow->frameGeometry();
        // The 12 pixels are the gap between the two windows. With a 1920-wide area, an 800-wide
        // main frame and a 400-wide simulator, total is 1212, so the main window moves to x = left
        // + 354 and keeps its top.
        const int total = frame.width() + 12 + width();
        if (area.isValid() && total <= area.width()) {
            mainWindow->move(area.left() + (area.width() - total) / 2, frame.top());
        }
        // The frame is read again after the possible move, so the simulator lands 12 pixels right
        // of the main window's new position.
        QPoint at = mainWindow->frameGeometry().topRight() + QPoint(12, 0);
        if (area.isValid() && at.x() + width() > area.right())
            at = mainWindow->frameGeometry().bottomLeft() + QPoint(0, 12);
        // As a last resort the window goes to the area's top right corner, but never further left
        // than the area's left edge.
        if (area.isValid() && at.y() + height() > area.bottom())
            at = QPoint(std::max(area.left(), area.right() - width()), area.top());
        move(at);
    }
    // The window is shown in every case; without a main window only its size is adjusted.
    show();
}

QString SimulatorWindow::LightingText() const { return lighting_->text(); }
QString SimulatorWindow::SystemInputText() const { return systemInput_->text(); }

void SimulatorWindow::PressKey(uint32_t keyCode) {
    // A zero code is no key, and without a driver package there is nothing to press through.
    if (!driver_ || keyCode == 0) return;
    const auto page = static_cast<uint8_t>(keyCode >> 16);
    const auto usage = static_cast<uint16_t>(keyCode & 0xFFFF);
    PushKey(*driver_, page, usage);
}

void SimulatorWindow::UpdateSystemInput() {
    if (!driver_) return;
    const std::vector<SystemInputEvent> events = SystemEvents(*driver_);
    // An unchanged count is taken to mean nothing new, and the label is left as it is. changeEvent
    // resets inputSeen_ to 0 to force a redraw.
    if (events.size() == inputSeen_) return;
    inputSeen_ = events.size();
    QStringList lines;
    // Only the last six events are listed: with 10 events, first is 4 and events 4 to 9 are shown.
    const size_t first = events.size() > 6 ? events.size() - 6 : 0;
    for (size_t i = first; i < events.size(); ++i) {
        const SystemInputEvent& event = events[i];
        const QString from = event.source == SystemInputEvent::Source::VirtualDevice ? Tr("virtual device") : Tr("keyboard");
        lines << QStringLiteral("%1: %2").arg(from, QString::fromStdString(Describe(event)));
    }
    systemInput_->setText(Tr("The system received:") + u'\n' + lines.join(u'\n'));
}
QString SimulatorWindow::LastReportText() const { return lastReport_->text(); }

// Brightness, speed and direction appear only once an effect has been received, side brightness
// only once a side mode has, and restores only after at least one.
void SimulatorWindow::OnReport(const QString& device, const SimReceivedReport& report, const SimLightingState& lighting) {
    QStringList lines;
    lines << Tr("Effect: %1").arg(EffectText(lighting.effectCode, effectNames_));
    if (lighting.effectCode >= 0) {
        lines << Tr("Brightness: %1   Speed: %2").arg(lighting.brightness).arg(lighting.speed);
        lines << Tr("Direction or start: %1").arg(lighting.selectionFlag);
    }
    lines << Tr("Side light: %1").arg(SideModeText(lighting.sideMode, sideNames_));
    if (lighting.sideMode >= 0) lines << Tr("Side brightness: %1").arg(lighting.sideBrightness);
    if (lighting.restores > 0) lines << Tr("Factory restores: %1").arg(lighting.restores);
    lighting_->setText(lines.join(u'\n'));
    // The lighting and the last report are kept so that a language switch can redraw them in the
    // new language.
    shownLighting_ = lighting;
    // An empty device name means lighting only, with no report, so the last-report label is left
    // untouched.
    if (!device.isEmpty()) {
        lastDevice_ = device;
        lastReportData_ = report;
        lastReport_->setText(Tr("Last report (%1): %2\n%3")
                                 .arg(Tr(device.toLatin1().constData()), QString::fromLatin1(SimCommandName(report.command)),
                                      Hex(report.bytes)));
    }
}

void SimulatorWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(Tr("Keyboard simulator"));
        for (QWidget* child : findChildren<QWidget*>()) {
            const QString source = child->property("source").toString();
            if (source.isEmpty()) continue;
            // Labels and buttons that have a "source" property are translated again from their
            // English text. Widgets without one, such as the plug state labels, are redrawn by the
            // calls below.
            if (auto* label = qobject_cast<QLabel*>(child)) label->setText(Tr(source.toLatin1().constData()));
            if (auto* button = qobject_cast<QAbstractButton*>(child)) button->setText(Tr(source.toLatin1().constData()));
        }
        // The names of effects and modes as the main window shows them: read once every window has
        // taken in the switch (the toolkit tells the widgets in no particular order).
        QMetaObject::invokeMethod(this, [this] {
            // mainWindow_ is a QPointer, so if the main window is gone the old names stay in
            // place.
            if (mainWindow_) {
                effectNames_ = ListEntries(mainWindow_, "cbx_color_effect");
                sideNames_ = ListEntries(mainWindow_, "cbx_side_color_effect");
            }
            if (lastDevice_.isEmpty()) {
                OnReport({}, {}, shownLighting_);
                lastReport_->setText(Tr("Last report: none yet"));
            } else {
                OnReport(lastDevice_, lastReportData_, shownLighting_);
            }
        }, Qt::QueuedConnection);
        // Resetting the count makes UpdateSystemInput redraw even when no event came in since the
        // last look.
        inputSeen_ = 0;
        // With no events, the placeholder text is translated again instead. Without a driver
        // package, UpdateSystemInput returns at once and the label keeps its old text.
        if (driver_ && SystemEvents(*driver_).empty())
            systemInput_->setText(Tr("The system received: nothing yet"));
        else
            UpdateSystemInput();
        UpdatePlugStates();
    }
    QWidget::changeEvent(event);
}

// Sets each row's state label and button to match whether its device is in the world right now.
void SimulatorWindow::UpdatePlugStates() {
    for (DeviceRow& row : rows_) {
        const bool present = world_->IsPresent(*row.device);
        row.state->setText(present ? Tr("plugged in") : Tr("unplugged"));
        row.plug->setText(present ? Tr("Unplug") : Tr("Plug in"));
    }
}

}  // namespace tavelin::app
