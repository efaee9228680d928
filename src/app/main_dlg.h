#pragma once
// The program's one main window and the owner of everything that runs while the program is up:
// the keyboard link, the worker threads and the controls of the lighting pages and the keyboard
// picture. The window is built from the package's layout "LAYOUT:XML_MAINWND"; its named controls
// are looked up once, when it is built, and addressed by name from then on. Destroying the window ends the program (the start-up code waits for it); losing
// the keyboard does not: the window shows that it is not connected and takes it up again when it
// comes back.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/coord_button_image.h"
#include "app/save_messages.h"
#include "device/runable_thread.h"
#include "driverlink/filter_monitor.h"
#include "keyboard/assignment_view.h"
#include "keyboard/device_change.h"
#include "keyboard/device_state.h"
#include "keyboard/key_assignment.h"
#include "keyboard/keyboard_link.h"
#include "keyboard/lighting.h"
#include "keyboard/lighting_view.h"
#include "keyboard/program_state.h"
#include "macro/assignment_store.h"
#include "platform/device_monitor.h"
#include "platform/platform.h"

class QWidget;

namespace tavelin::app {

class IFileDialogs;
class IMessageBoxes;
class MacroRecordDlg;
class MainWindowMenus;
class TranslatorManager;
class UiPackage;

class CMainDlg : public QObject,
                 public ICoordButtonClickListener,
                 public ILightingView,
                 public IAssignmentView,
                 private IFactoryRestoreHooks,
                 private IDeviceChangeTarget {
    Q_OBJECT
public:
    // The platform, the program's state, `boxes` and `files` must outlive the window.
    // `instanceName` is the window property a later start looks for (the string table's entry 0).
    // The window and its macro window ask the user through `boxes` and `files`; while the window
    // lives, the state's failed saves are told in its boxes.
    CMainDlg(Platform& platform, ProgramState& state, const QString& instanceName, IMessageBoxes& boxes,
             IFileDialogs& files);
    ~CMainDlg() override;
    CMainDlg(const CMainDlg&) = delete;
    CMainDlg& operator=(const CMainDlg&) = delete;

    // Builds the window from the layout and binds the event table; false with a reason when
    // the layout cannot be loaded. The window's language switch goes through `translators`;
    // the package and the translators must outlive the window.
    bool Create(const UiPackage& package, TranslatorManager& translators, QString* error = nullptr);
    // The dialog initialisation: controls, keyboard, firmware version, lighting, assigned keys,
    // threads, capture. Without a keyboard it warns and destroys the window.
    void Initialise();

    QWidget* Window() const { return window_; }
    // True once the window was destroyed (by the user, a command or the missing keyboard).
    bool IsWindowDestroyed() const { return created_ && window_ == nullptr; }
    // Hides and deletes the window (at once when `now`, else once control returns to the event
    // loop, so a handler of one of its own controls may call it); emits WindowDestroyed. While the
    // macro window runs, that window is closed first and the main window goes once it has.
    void DestroyWindow(bool now = false);
    // Whether the window shows the keyboard as not connected.
    bool IsDisconnected() const { return disconnected_; }
    // Restores a minimised window, shows a hidden one and brings it to the front.
    void BringToFront();

    // The more menu, the tray icon and the language switch (null before Create).
    MainWindowMenus* menus() const { return menus_.get(); }
    // One device arrival or removal, on the user-interface thread.
    DeviceChangeOutcome OnDeviceChange(const DeviceChangeNotice& notice);

    // Marks every assigned key on the keyboard picture and sets its tip.
    void ShowAssignments();
    // After the keyboard came back: version, lighting controls and assigned keys shown again.
    void Refresh();

    int OnCoordButtonClick(int id, QString name, int phase, unsigned keyFlags, int x, int y) override;

    // The controls as the lighting and device-state logic addresses them, by layout name.
    // Selecting a list entry raises the list's selection-changed event at once, only when the
    // selection changes; an operation on an absent control does nothing (reads give -1).
    void SelectListEntry(std::string_view list, int32_t index) override;
    int32_t SelectedListEntry(std::string_view list) const override;
    int32_t SliderPosition(std::string_view slider) const override;
    void SetSliderPosition(std::string_view slider, int32_t position) override;
    void SetTabPage(std::string_view tab, int32_t page) override;
    void SetLabelText(std::string_view label, const std::string& text) override;
    std::string Translate(std::string_view text) const override;
    // The keyboard picture as the key-assignment logic addresses it, by key id.
    void SetKeyTip(int32_t keyId, const std::string& tip) override;
    void SetKeyChecked(int32_t keyId, bool checked) override;
    MessageAnswer ShowMessage(bool owned, const std::string& caption, const std::string& text,
                              MessageButtons buttons, MessageIcon icon) override;
    // The interface translation of `text` in the empty context.
    static QString TranslateText(std::string_view text);

    KeyboardLink& link() { return link_; }
    FilterMonitor& filterMonitor() { return filterMonitor_; }
    LightingController& lighting() { return lighting_; }
    DeviceState& deviceState() { return deviceState_; }
    KeyAssignmentEngine& assignmentEngine() { return assignmentEngine_; }
    CoordButtonImage* keyboardPicture() const { return keyboardPicture_; }
    // The macro window while it is open, else null.
    QDialog* macroWindow() const { return macroWindow_; }
    const std::map<int32_t, std::wstring>& clickedKeys() const { return clickedKeys_; }
    bool ThreadsStarted() const { return threadsStarted_; }
    MessageBoxSaveReporter& saveReporter() { return saves_; }

signals:
    void WindowDestroyed();
    // Emitted once the macro window is open (tests answer it from here).
    void MacroWindowOpened(QDialog* window);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Records the layout's named controls and the panels that need the keyboard.
    void FindControls();
    void BindEventTable();
    // Connects one lighting control's event to the lighting logic.
    void BindLightingControl(std::string_view name, ControlEvent event);
    // The factory restore's steps that belong to the window.
    void StopPlayback() override;
    void SendAssignedKeys() override;
    void ClearCheckedKeys() override;
    MacroRecordDlg* CreateMacroWindow();
    // Device notices: the monitor's callback queues each one to this window's thread.
    void StartDeviceNotices();
    void RefreshAfterReconnect() override { Refresh(); }
    bool RestorePending() const override { return deviceState_.RestorePending(); }
    void RestoreEnded() override { deviceState_.EndRestore(); }
    void ShowFirmwareVersion() override { deviceState_.ShowFirmwareVersion(); }
    void ShowDisconnected() override;
    void Reconnected() override;
    // Enables what needs the keyboard (and, on the receiver, disables the side light) and shows
    // the lines that say why something is disabled.
    void ShowConnectionState();
    // The factory restore of the button and the more menu.
    void RunFactoryRestore();
    // The lighting lists' text while they show no entry.
    void ShowListPlaceholders();
    // Gives the labels whose texts the program changes room for the longest of them.
    void FitChangingLabels();
    void ReopenFilterChannel() override { filterMonitor_.EnsureChannel(); }
    // The layout's control named `name` when it is a T; null when there is none (or the window
    // is gone).
    template <class T>
    T* Control(std::string_view name) const;

    Platform& platform_;
    ProgramState& state_;
    QString instanceName_;
    IMessageBoxes& boxes_;
    IFileDialogs& files_;
    const UiPackage* package_ = nullptr;
    QPointer<QWidget> window_;
    bool created_ = false;
    bool threadsStarted_ = false;
    bool disconnected_ = false;
    bool destroyAfterMacroWindow_ = false;

    // In the order the window's members are declared in the design.
    KeyboardLink link_;
    std::map<int32_t, std::wstring> clickedKeys_;
    // The layout's named controls, found once when the window is built; they live as long as
    // the window.
    std::map<std::string, QWidget*, std::less<>> controls_;
    std::vector<QWidget*> panels_;  // the controls with role "panel": enabled only with a keyboard
    CoordButtonImage* keyboardPicture_ = nullptr;
    FilterMonitor filterMonitor_;
    QPointer<QDialog> macroWindow_;
    // The playback thread and the assignment being played live in the engine; it is declared
    // after the capture channel, so it leaves the channel's listeners before the channel goes.
    KeyAssignmentEngine assignmentEngine_;
    RunableThread<0> taskThread_;
    // The state's failed saves, told in a box of the macro window while it is open, else of this
    // window.
    MessageBoxSaveReporter saves_;
    // The lighting and device-state logic on this window's controls (the device state owns the
    // wait for the keyboard's restart after a factory restore).
    LightingController lighting_;
    DeviceState deviceState_;
    DeviceChangeHandler deviceChange_{link_, *this};
    std::unique_ptr<DeviceMonitor> deviceMonitor_;
    std::unique_ptr<MainWindowMenus> menus_;
};

}  // namespace tavelin::app
