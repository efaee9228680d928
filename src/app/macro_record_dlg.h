#pragma once
// The window, modal to the main window, in which the user decides what one key does: a recorded macro (pick, record
// and arrange a group of key events), a single key pressed on the keyboard, a function key or a
// key combination from the catalogues of "config.xml". It edits the MacroStore directly; its
// result tells the main window what to do with it: 1 build the assignment, 2 nothing, the
// identifier of "btnDelete" remove the key's assignment.
//
// While the window exists its key listener stands first on the capture channel and takes every
// key event; the events reach the window as posted events, so all recording runs on the
// user-interface thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <QDialog>
#include <QEvent>

#include "app/file_dialogs.h"
#include "app/macro_adapters.h"
#include "app/message_boxes.h"
#include "driverlink/filter_monitor.h"
#include <memory>

#include "keyboard/program_state.h"
#include "macro/assignment_store.h"
#include "macro/macro_recorder.h"
#include "macro/macro_store.h"
#include "settings/save_reporter.h"

class QAbstractButton;
class QButtonGroup;
class QSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QTabWidget;
class QTableView;

namespace tavelin::app {

class UiPackage;

// A captured key event on its way from the thread where the capture driver's read ended to the
// window.
class CapturedKeyEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);
    CapturedKeyEvent(uint32_t keyCode, bool pressed, int32_t time)
        : QEvent(kType), keyCode(keyCode), pressed(pressed), time(time) {}
    const uint32_t keyCode;  // (usage page << 16) | usage
    const bool pressed;
    const int32_t time;      // process time of the capture
};

class MacroRecordDlg : public QDialog, public IOnMacroGroupClickedListener, public IMacroRecordWindow {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "macro::Grouplg";
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;
    // The result of "btnDelete": its control identifier.
    static int DeleteResult();

    // Builds the window from "LAYOUT:macro" of `package` and puts its key listener in front of
    // the channel's others. The window edits the state's macro library, offers the catalogues of
    // its "config.xml", names the keys that play a group from its assignments, measures the
    // real-time delays of recording on its clock and tells failed saves through its reporter.
    // `chosenKeys` maps the clicked key's identifier to its display name. The import and export
    // ask through `files` and report through `boxes` (both must outlive the window).
    MacroRecordDlg(FilterMonitor& channel, ProgramState& state, const std::map<int32_t, std::wstring>& chosenKeys,
                   const UiPackage& package, QWidget* owner = nullptr, IMessageBoxes& boxes = StandardMessageBoxes(),
                   IFileDialogs& files = StandardFileDialogs());
    // Removes the listener, then restarts the capture for the listeners behind it.
    ~MacroRecordDlg() override;
    MacroRecordDlg(const MacroRecordDlg&) = delete;
    MacroRecordDlg& operator=(const MacroRecordDlg&) = delete;

    // Whether the layout was found and built.
    bool IsBuilt() const { return content_ != nullptr; }
    QWidget* Content() const { return content_; }

    // The opening steps; run once, when the window is first shown (exec() shows it).
    void InitDialog();
    bool IsInitialised() const { return initialised_; }

    void OnMacroGroupClicked(int32_t row, const QString& name) override;

    // What the recorder asks of the window. PostCapturedEvent runs where the capture driver's read
    // ends (the transport's thread).
    void PostCapturedEvent(uint32_t keyCode, int32_t pressed, int32_t time) override;
    int32_t OpenTab() const override;
    bool RecordChecked() const override;
    int32_t ShownGroup() const override { return itemAdapter_.ShownGroup(); }
    void RefreshItemList() override;
    void ShowSingleKey(const std::string& name, uint32_t keyCode) override;

    MacroGroupAdapter& groupAdapter() { return groupAdapter_; }
    KeyAndDelayAdapter& itemAdapter() { return itemAdapter_; }
    bool Capturing() const { return recorder_ && recorder_->Capturing() == 1; }

    // Escape and the window manager's close button cancel, as "btnCancel" does: the macro library
    // goes back to what it was when the window opened.
    void reject() override { done(kResultCancel); }
    // The program closes the window (the keyboard went away, the program ends): the result is
    // Cancel, but nothing the user did is lost: a recording in progress and every change to the
    // library are kept and saved.
    void CloseFromOutside();
    // However the window closes, a recording in progress ends first (keys still down released).
    void done(int result) override;
    // Whether the library stayed as the window left it (false after a Cancel put it back).
    bool LibraryKept() const { return libraryKept_; }
    // The names of the groups deleted in this window that are not in the library now: keys that
    // played them are to go back to their own keys (when LibraryKept()).
    std::vector<std::string> DeletedGroups() const;

    // The line naming the key and what it does now ("F2 now: Volume up").
    void ShowCurrentAssignment(const QString& text);
    // That line's text for the key named `key` and its assignment (null: none), translated.
    static QString CurrentAssignmentText(const QString& key, const KeyAssignment* current);
    // What OK still needs on the open tab, in the interface's language; empty when OK can close.
    QString MissingForOk() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    template <class T>
    T* Control(const char* name) const;
    void BindCommands();
    void FindControls();
    void OnCommand(const QString& name);
    void OnRecordBoxClicked();
    void OnDelayMode(int32_t mode);
    void OnPlayModeChanged(int index);
    void OnTabChanged(int index);
    void OnRepeatEdited(int value);
    void OnDelayEdited(int value);
    void ShowRecordingState();
    void ShowMissing(const QString& text);
    // "groupImport" and "groupExport": a library file chosen by the user is added to the groups
    // or written from them; the outcome is told in a message box.
    void ImportGroups();
    void ExportGroups();
    static QString LibraryFilter();
    void SetGroupFromSelection();
    void ShowGroupAtSelection();
    // Saves the store and reports a failure.
    void SaveStore();
    // "groupDel": asks first, naming the keys that play the group and what they will do.
    void DeleteSelectedGroup();
    // Puts the library and the window's choices back as they were when the window opened.
    void RestoreLibrary();

    IMessageBoxes& boxes_;
    IFileDialogs& files_;
    ProgramState& state_;
    // The library and choices as they were when the window opened, for Cancel.
    std::vector<MacroGroup> openedGroups_;
    int32_t openedChoice_[9] = {};
    std::vector<std::string> deletedGroups_;
    bool libraryKept_ = true;
    bool closingFromOutside_ = false;
    QString currentText_;  // the line naming the key and what it does now
    FilterMonitor& channel_;
    MacroStore& store_;
    std::map<int32_t, std::wstring> chosenKeys_;
    MacroGroupAdapter groupAdapter_;
    KeyAndDelayAdapter itemAdapter_;
    QWidget* content_ = nullptr;
    bool initialised_ = false;

    QAbstractButton* delayModeBoxes_[3] = {};  // real time, fixed, none
    QButtonGroup* delayModeGroup_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QSpinBox* delayBox_ = nullptr;
    QSpinBox* repeatBox_ = nullptr;
    QCheckBox* recordBox_ = nullptr;
    QCheckBox* singleRecordBox_ = nullptr;
    QLabel* singleKeyBox_ = nullptr;
    QComboBox* functionKeyList_ = nullptr;     // "cmb_media_keys": function keys
    QComboBox* combinationList_ = nullptr;     // "cmb_function_keys": key combinations
    QComboBox* playModeList_ = nullptr;
    QListView* groupList_ = nullptr;
    QTableView* itemList_ = nullptr;
    // Its listener stands first on the channel for as long as the window object exists.
    std::unique_ptr<MacroRecorder> recorder_;
};

}  // namespace tavelin::app
