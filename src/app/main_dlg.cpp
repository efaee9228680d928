#include "app/main_dlg.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QWidget>

#include <QDir>
#include <QFile>

#include "app/language.h"
#include "app/macro_record_dlg.h"
#include "app/main_window_menus.h"
#include "app/message_boxes.h"
#include "app/save_messages.h"
#include "app/ui_package.h"
#include "app/window_chrome.h"
#include "driverlink/vhidev.h"
#include "macro/macro_store.h"
#include "platform/diagnostics.h"
#include "platform/select/platform_select.h"
#include "settings/control_names.h"
#include "settings/device_config.h"
#include "settings/lighting_profiles.h"

namespace tavelin::app {
namespace {

// The running program's own path, as the system names it.
std::filesystem::path ProgramPath() {
    const QString path = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

}  // namespace

CMainDlg::CMainDlg(Platform& platform, ProgramState& state, const QString& instanceName, IMessageBoxes& boxes,
                   IFileDialogs& files)
    : platform_(platform),
      state_(state),
      instanceName_(instanceName),
      boxes_(boxes),
      files_(files),
      link_(*platform.hid, *platform.locks, *platform.clock),
      filterMonitor_(*platform.driver, *platform.clock),
      assignmentEngine_(filterMonitor_, state.vhidev, *this, state.assignments, state.macros, state.config,
                        *platform.clock),
      taskThread_(*platform.clock),
      saves_(boxes, [this]() -> QWidget* { return macroWindow_ ? macroWindow_.data() : window_.data(); }),
      lighting_(link_, state.effects, state.sides, *this, state.Saves()),
      deviceState_(link_, *this, lighting_, state.macros, state.assignments, *this) {
    state_.ReportSavesTo(&saves_);
    assignmentEngine_.SetSaveReporter(state_.Saves());
}

CMainDlg::~CMainDlg() {
    // No device notice may arrive once the window's parts start to go.
    if (deviceMonitor_) deviceMonitor_->Stop();
    menus_.reset();
    // Nothing may stay down of what was injected, then the threads, the capture channel and the
    // keyboard.
    state_.vhidev.ReleaseAll();
    taskThread_.Stop();
    assignmentEngine_.StopPlayback();
    filterMonitor_.Shutdown();
    link_.device.Close();
    if (window_) delete window_.data();
    state_.ReportSavesTo(nullptr);
}

template <class T>
T* CMainDlg::Control(std::string_view name) const {
    if (!window_) return nullptr;
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : qobject_cast<T*>(found->second);
}

bool CMainDlg::Create(const UiPackage& package, TranslatorManager& translators, QString* error) {
    package_ = &package;
    QWidget* window = package.LoadLayout(QStringLiteral("LAYOUT:XML_MAINWND"), nullptr, error);
    if (!window) return false;
    window_ = window;
    created_ = true;
    MakeFramelessWindow(window);
    MakeContentScrollable(window);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, &CMainDlg::WindowDestroyed);
    FindControls();
    BindEventTable();
    if (auto* version = Control<QLabel>("version")) version->installEventFilter(this);
    // The more menu, the tray icon, "btn_min" to the tray and the language switch.
    // Starting with the desktop starts this very program (the system's entry, where the package
    // installed one, starts the installed program).
    // Starting with the desktop is on until the user turns it off; where no system-wide entry
    // provides that, the first start of the program writes the user's own.
    std::shared_ptr<Autostart> autostart = MakeAutostart(ProgramPath());
    if (std::string error; !autostart->ApplyDefault(&error))
        Diagnostic("%s\n", ("start with the desktop: " + error).c_str());
    menus_ = std::make_unique<MainWindowMenus>(
        window, package, translators,
        MainWindowActions{[this] { deviceState_.CheckFirmware(); }, [this] { RunFactoryRestore(); }, autostart,
                          [this](const QString& text) {
                              boxes_.Show(window_, QStringLiteral("TavelinTools"), text, MessageBoxButtons::Ok);
                          }});
    return true;
}

void CMainDlg::FindControls() {
    // Layout names are unique; Qt's own parts of a widget may repeat theirs but are never asked for.
    for (QWidget* child : window_->findChildren<QWidget*>()) {
        if (!child->objectName().isEmpty()) controls_.emplace(child->objectName().toStdString(), child);
        if (child->property("role").toString() == QLatin1String("panel")) panels_.push_back(child);
    }
    ShowListPlaceholders();
    keyboardPicture_ = Control<CoordButtonImage>("img_keyboard");
    if (keyboardPicture_) keyboardPicture_->SetClickListener(this);
}

void CMainDlg::BindEventTable() {
    auto onClick = [this](const char* name, auto handler) {
        if (auto* button = Control<QAbstractButton>(name)) connect(button, &QAbstractButton::clicked, this, handler);
    };
    onClick("btn_close", [this] { DestroyWindow(); });
    // "btn_min" hides the window to the tray: bound with the menus (Create).
    onClick("btn_max", [this] { window_->showMaximized(); });
    onClick("btn_restore", [this] { window_->showNormal(); });
    onClick("btn_restore_factory", [this] { RunFactoryRestore(); });
    for (const lighting_control::ControlBinding& binding : lighting_control::kBindings)
        BindLightingControl(binding.name, binding.event);
}

void CMainDlg::BindLightingControl(std::string_view name, ControlEvent event) {
    const std::string control(name);
    auto forward = [this, control, event] { lighting_.OnControlEvent(control, event); };
    switch (event) {
        case ControlEvent::SelectionChanged:
            if (auto* list = Control<QComboBox>(name)) connect(list, &QComboBox::currentIndexChanged, this, forward);
            break;
        case ControlEvent::PositionChanged:
            if (auto* slider = Control<QSlider>(name)) connect(slider, &QSlider::valueChanged, this, forward);
            break;
        case ControlEvent::Clicked:
            if (auto* button = Control<QAbstractButton>(name)) connect(button, &QAbstractButton::clicked, this, forward);
            break;
    }
}

void CMainDlg::Initialise() {
    if (!window_) return;
    // A later start finds this window by the property named after the instance.
    window_->setProperty(instanceName_.toUtf8().constData(), 1);
    StartDeviceNotices();
    if (auto* inLvList = Control<QComboBox>("cbx_in_lv")) {
        // Entry 0; the list's changes mean nothing to the window.
        if (inLvList->count() > 0) inLvList->setCurrentIndex(0);
    }
    link_.MarkCommandSent();
    // Without a keyboard: the warning, then the window goes and with it the program.
    if (!deviceState_.OpenKeyboardAtStart()) {
        DestroyWindow(true);
        return;
    }
    ShowAssignments();
    // The lists start with no entry, whatever the layout chose: the stored effect and side mode are
    // then selected, shown and sent, so that what the panel shows is what the keyboard has.
    for (std::string_view list : {lighting_control::kEffectList, lighting_control::kSideList})
        if (auto* box = Control<QComboBox>(list)) {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(-1);
        }
    lighting_.ShowEffectSettings(true);
    lighting_.ShowSideSettings(true);

    lighting_.PostStartupTask(taskThread_);
    taskThread_.Start(this);
    // The engine has its playback routine and playing assignment on its thread since its
    // construction; from now on it hears the keys the capture driver holds back.
    filterMonitor_.AddListener(&assignmentEngine_, &KeyAssignmentEngine::OnKeyEvent);
    // Every connection to the daemon starts with an empty table: each open sends it again, and
    // keys injected for a connection that was lost are released (their releases may never come).
    filterMonitor_.SetReopenHandler([this] {
        assignmentEngine_.ReleaseInjectedKeys();
        assignmentEngine_.SendAssignedKeys();
    });
    filterMonitor_.EnsureChannel();
    filterMonitor_.RestartCapture();
    threadsStarted_ = true;
    ShowConnectionState();
    FitChangingLabels();
}

void CMainDlg::ShowDisconnected() {
    disconnected_ = true;
    // The macro window edits an assignment for a keyboard that is gone: it closes as cancelled,
    // keeping what was recorded and arranged in it.
    if (auto* macro = qobject_cast<MacroRecordDlg*>(macroWindow_.data())) macro->CloseFromOutside();
    // Nothing injected stays down, and no macro goes on playing for a keyboard that is gone.
    assignmentEngine_.StopPlayback();
    state_.vhidev.ReleaseAll();
    ShowConnectionState();
}

void CMainDlg::Reconnected() {
    disconnected_ = false;
    // The daemon keeps the held-back table of a connection across keyboards; a connection lost
    // while the keyboard was away is opened again here, and every open sends the table again
    // (the reopen handler). The keyboard may have been away for a while or be another one: it
    // gets the lighting the window shows.
    filterMonitor_.EnsureChannel();
    lighting_.SendEffect(-1);
    lighting_.SendSideMode(-1);
    ShowConnectionState();
}

void CMainDlg::ShowConnectionState() {
    if (!window_) return;
    const bool connected = link_.device.IsOpen() && !disconnected_;
    if (menus_) menus_->tray().SetConnected(connected);
    for (QWidget* panel : panels_) panel->setEnabled(connected);
    if (keyboardPicture_) keyboardPicture_->setEnabled(connected);
    // The line saying so takes the place of the hint about clicking keys, which do nothing now.
    if (auto* line = Control<QLabel>("text_keyboard_state")) line->setVisible(!connected);
    if (auto* hint = Control<QLabel>("text_click_hint")) hint->setVisible(connected);
    // The receiver has no side-light command: its controls would do nothing.
    const bool sideLight = connected && link_.viaReceiver == 0;
    for (std::string_view name : {lighting_control::kSideList, lighting_control::kSideSlider, lighting_control::kSideLabel})
        if (auto* control = Control<QWidget>(name)) control->setEnabled(sideLight);
    if (auto* line = Control<QLabel>("text_side_unavailable")) line->setVisible(connected && !sideLight);
}

void CMainDlg::ShowListPlaceholders() {
    // A list without an entry stands for a setting the program never sent: the keyboard shows
    // its own (the first start, after a factory restore).
    for (std::string_view list : {lighting_control::kEffectList, lighting_control::kSideList})
        if (auto* box = Control<QComboBox>(list)) box->setPlaceholderText(TranslateText(kKeyboardOwnSettingText));
}

void CMainDlg::RunFactoryRestore() {
    deviceState_.FactoryRestore();
}

void CMainDlg::FitChangingLabels() {
    // The side light's label reads "Brightness" or "Speed" by the mode: room for both, so that
    // the window keeps its size and the label never covers its neighbour.
    auto* label = Control<QLabel>(lighting_control::kSideLabel);
    if (!label) return;
    label->ensurePolished();  // the theme's font
    const QFontMetrics metrics = label->fontMetrics();
    int widest = 0;
    for (const char* text : {"Brightness", "Speed"}) widest = std::max(widest, metrics.horizontalAdvance(TranslateText(text)));
    const QMargins margins = label->contentsMargins();
    label->setMinimumWidth(widest + margins.left() + margins.right() + 2);
}

void CMainDlg::ShowAssignments() {
    if (!keyboardPicture_) return;
    const AssignmentStore::Snapshot list = state_.assignments.Entries();
    for (const KeyAssignment& assignment : *list) {
        const int id = assignment.code & 0xFFFF;
        QString tip = QString::fromStdString(assignment.name);
        if (!assignment.group.empty()) tip += QStringLiteral(" : ") + TranslateText(assignment.group);
        keyboardPicture_->SetItemChecked(id, 1);
        keyboardPicture_->SetItemTip(tip, id);
    }
}

void CMainDlg::Refresh() {
    deviceState_.RefreshAfterReconnect();
    ShowAssignments();
    ShowConnectionState();
}

void CMainDlg::StopPlayback() { assignmentEngine_.StopPlayback(); }

void CMainDlg::SendAssignedKeys() { assignmentEngine_.SendAssignedKeys(); }

void CMainDlg::SetKeyTip(int32_t keyId, const std::string& tip) {
    if (keyboardPicture_) keyboardPicture_->SetItemTip(QString::fromStdString(tip), keyId);
}

void CMainDlg::SetKeyChecked(int32_t keyId, bool checked) {
    if (keyboardPicture_) keyboardPicture_->SetItemChecked(keyId, checked ? 1 : 0);
}

void CMainDlg::ClearCheckedKeys() {
    if (keyboardPicture_) keyboardPicture_->SetItemChecked(kAllItems, 0);
}

void CMainDlg::DestroyWindow(bool now) {
    if (!window_) return;
    // The macro window runs its own event loop on the stack below: the main window (its owner)
    // may only go once that loop has returned, so the window is closed first and the rest follows
    // in OnCoordButtonClick.
    if (macroWindow_) {
        destroyAfterMacroWindow_ = true;
        if (auto* macro = qobject_cast<MacroRecordDlg*>(macroWindow_.data())) macro->CloseFromOutside();
        return;
    }
    if (menus_) menus_->tray().icon()->hide();
    window_->setProperty(instanceName_.toUtf8().constData(), QVariant());
    window_->removeEventFilter(this);
    window_->hide();
    QWidget* window = window_.data();
    window_ = nullptr;
    if (now)
        delete window;
    else
        window->deleteLater();
}

void CMainDlg::BringToFront() {
    if (!window_) return;
    if (window_->isMinimized()) window_->showNormal();
    if (!window_->isVisible()) window_->show();
    window_->raise();
    window_->activateWindow();
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    // The layout's own texts follow a language switch by themselves; a known version is a text
    // the program made (as is "not connected"), so it is made again in the new language instead.
    if (event->type() == QEvent::LanguageChange && window_ && watched == Control<QLabel>("version") &&
        (link_.firmwareVersion != -1 || !link_.device.IsOpen())) {
        deviceState_.ShowFirmwareVersion();
        return true;
    }
    if (event->type() == QEvent::LanguageChange && window_ && watched == window_) {
        // Texts the program set are set again in the new language, after the layout's own.
        QMetaObject::invokeMethod(this, [this] {
            if (!window_) return;
            lighting_.ShowSideSettings(false);
            ShowListPlaceholders();
            ShowAssignments();
            FitChangingLabels();
        }, Qt::QueuedConnection);
    }
    if (watched == window_ && event->type() == QEvent::Close) {
        // Closing the window from outside (the window manager) destroys it, as the close button does.
        event->ignore();
        DestroyWindow();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CMainDlg::StartDeviceNotices() {
    deviceMonitor_ = MakeDeviceMonitor(platform_);
    std::string error;
    // The monitor calls from its own thread (or the thread that plugs, on the sim): each notice
    // is queued to this window's thread and handled there, one at a time, in order.
    const bool started = deviceMonitor_->Start(
        [this](const DeviceChangeNotice& notice) {
            QMetaObject::invokeMethod(this, [this, notice] { OnDeviceChange(notice); }, Qt::QueuedConnection);
        },
        &error);
    if (!started) qWarning("device notices: %s", error.c_str());
}

DeviceChangeOutcome CMainDlg::OnDeviceChange(const DeviceChangeNotice& notice) {
    if (!window_) return DeviceChangeOutcome::Ignored;  // the program is ending
    return deviceChange_.OnDeviceChange(notice);
}

int CMainDlg::OnCoordButtonClick(int id, QString name, int phase, unsigned keyFlags, int x, int y) {
    Q_UNUSED(keyFlags);
    Q_UNUSED(x);
    Q_UNUSED(y);
    if (phase == 0 || !link_.device.IsOpen() || !keyboardPicture_) return 0;
    CoordButtonItem item;
    if (!keyboardPicture_->GetItem(id, &item)) return 0;
    clickedKeys_[id] = name.toStdWString();

    ClickedKey key;
    key.id = item.id;
    key.va = item.va;
    key.name = name.toStdString();
    // The window opens on what the key does now.
    KeyAssignment current;
    const bool assigned = state_.assignments.Find(key.KeyCode(), current);
    PrepareWindowChoice(state_.macros, assigned ? &current : nullptr, state_.config);

    MacroRecordDlg* dialog = CreateMacroWindow();
    if (dialog) dialog->ShowCurrentAssignment(MacroRecordDlg::CurrentAssignmentText(name, assigned ? &current : nullptr));
    macroWindow_ = dialog;
    emit MacroWindowOpened(dialog);
    const int result = dialog ? dialog->exec() : 0;
    // Whatever the window did with the capture driver's mode, it goes back to normal.
    filterMonitor_.ClearDriverWord();

    // Keys that played a group deleted in the window go back to their own keys, on the picture,
    // on disk and in the driver alike (unless Cancel brought the groups back).
    if (dialog && dialog->LibraryKept()) {
        const std::vector<std::string> deleted = dialog->DeletedGroups();
        if (!deleted.empty()) assignmentEngine_.RemoveGroupAssignments(deleted);
    }
    if (result == MacroRecordDlg::kResultOk) {
        if (id != 0) keyboardPicture_->SetItemChecked(id, 1);
        assignmentEngine_.BuildAssignment(key);
    } else if (result == MacroRecordDlg::DeleteResult()) {
        assignmentEngine_.RemoveAssignment(key);
    }
    delete dialog;
    macroWindow_ = nullptr;
    clickedKeys_.clear();
    if (destroyAfterMacroWindow_) {
        destroyAfterMacroWindow_ = false;
        DestroyWindow();
    }
    return 0;
}

MacroRecordDlg* CMainDlg::CreateMacroWindow() {
    if (!package_ || !window_) return nullptr;
    return new MacroRecordDlg(filterMonitor_, state_, clickedKeys_, *package_, window_, boxes_, files_);
}

void CMainDlg::SelectListEntry(std::string_view list, int32_t index) {
    auto* box = Control<QComboBox>(list);
    if (!box) return;
    // No entry: the list shows its placeholder (the keyboard's own setting).
    if (index < 0 || index >= box->count()) index = -1;
    if (index == box->currentIndex()) return;
    box->setCurrentIndex(index);
}

int32_t CMainDlg::SelectedListEntry(std::string_view list) const {
    auto* box = Control<QComboBox>(list);
    return box ? box->currentIndex() : -1;
}

int32_t CMainDlg::SliderPosition(std::string_view slider) const {
    auto* bar = Control<QSlider>(slider);
    return bar ? bar->value() : -1;
}

void CMainDlg::SetSliderPosition(std::string_view slider, int32_t position) {
    auto* bar = Control<QSlider>(slider);
    if (!bar) return;
    // Setting a position from the program is not a user's move: no event.
    const QSignalBlocker quiet(bar);
    bar->setValue(position);
}

void CMainDlg::SetTabPage(std::string_view tab, int32_t page) {
    if (auto* tabs = Control<QTabWidget>(tab)) tabs->setCurrentIndex(page);
}

// A text set on a control is shown in the interface's language when the translations know it
// (such as "Speed" or "Brightness"); any other text (a composed version line) as it is.
void CMainDlg::SetLabelText(std::string_view label, const std::string& text) {
    if (auto* widget = Control<QLabel>(label)) widget->setText(TranslateText(text));
}

QString CMainDlg::TranslateText(std::string_view text) {
    const std::string source(text);
    return QCoreApplication::translate("", source.c_str());
}

std::string CMainDlg::Translate(std::string_view text) const { return TranslateText(text).toStdString(); }

// The texts come untranslated and are shown in the interface's language.
MessageAnswer CMainDlg::ShowMessage(bool owned, const std::string& caption, const std::string& text,
                                    MessageButtons buttons, MessageIcon icon) {
    QWidget* owner = owned ? window_.data() : nullptr;
    const QString shownCaption = TranslateText(caption);
    const QString shownText = TranslateText(text);
    MessageBoxAnswer answer;
    if (icon == MessageIcon::Question && buttons == MessageButtons::OkCancel) {
        answer = boxes_.Ask(owner, shownCaption, shownText);
    } else if (icon == MessageIcon::Information && buttons == MessageButtons::Ok) {
        boxes_.ShowInformation(owner, shownCaption, shownText);
        answer = MessageBoxAnswer::Ok;
    } else {
        answer = boxes_.Show(owner, shownCaption, shownText,
                             buttons == MessageButtons::OkCancel ? MessageBoxButtons::OkCancel : MessageBoxButtons::Ok);
    }
    return answer == MessageBoxAnswer::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

}  // namespace tavelin::app
