/*
 * Lets the user choose what a key does, one kind per tab: a recorded macro group, a single key, a
 * function key or a key combination. The window is built from the "LAYOUT:macro" layout; named
 * buttons reach OnCommand, and the other controls are found by name and filled from the MacroStore
 * on the first show. Each change the user makes is written to the store and saved at once. Key
 * events reach the MacroRecorder as posted CapturedKeyEvents through event(). The groups and
 * options seen on opening are kept, so that done() can put them back on Cancel, or else save what
 * is there.
 */
#include "app/macro_record_dlg.h"

#include <algorithm>


#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QScreen>
#include <QIntValidator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/file_dialogs.h"
#include "app/message_boxes.h"
#include "app/save_messages.h"
#include "app/ui_package.h"
#include "app/window_chrome.h"
#include "macro/macro_exchange.h"
#include "settings/control_names.h"
#include "settings/device_config.h"
#include "settings/key_names.h"
#include "settings/number_text.h"

namespace tavelin::app {
namespace {

// A box's position here is its delay mode: the value of store_.mode and its id in delayModeGroup_.
// OnDelayMode enables the delay box only for mode 1 and shows 0 for mode 2.
constexpr const char* kDelayModeBoxNames[3] = {"chk_macro_realy_delay", "chk_macro_fixed_delay", "chk_macro_no_delay"};
// Each of these names goes to OnCommand unchanged when its button is clicked; a name the layout
// lacks binds nothing. "btnCancel" and "btn_cancel" both cancel.
constexpr const char* kCommandNames[] = {"btnRestore", "btnMin",      "btnOK",      "btnCancel",  "btnDelete",
                                         "groupAdd",   "groupDel",    "item_up",    "item_down",  "item_delete",
                                         "item_clear", "groupImport", "groupExport", "btn_cancel"};

// The range of a delay in milliseconds and of a repeat count.
constexpr int32_t kLongestDelayMs = 65535;
// Both limits are the spin boxes' maximums and the clamps InitDialog applies to the stored values;
// a repeat count starts at 1, a delay at 0.
constexpr int32_t kMostRepeats = 65535;

// A settings number as the boxes hold it: white space, a sign, digits up to the first other
// character; no digits give 0.
int32_t ReadBoxNumber(const QString& text) { return ReadInt32(text.toStdString(), NumberBase::Decimal, Overflow::Saturate); }

}  // namespace

// The id the layout gives btnDelete, or 0 when it has none; OnCommand closes with this as the
// result.
int MacroRecordDlg::DeleteResult() { return FindControlId(control_name::btnDelete).value_or(0); }

// The store and the chosen keys are held by reference, so the dialog must not outlive them. The
// recorder is created even when the layout fails to load.
MacroRecordDlg::MacroRecordDlg(FilterMonitor& channel, ProgramState& state, const std::map<int32_t, std::wstring>& chosenKeys,
                               const UiPackage& package, QWidget* owner, IMessageBoxes& boxes, IFileDialogs& files)
    : QDialog(owner, Qt::Window),
      boxes_(boxes),
      files_(files),
      state_(state),
      channel_(channel),
      store_(state.macros),
      chosenKeys_(chosenKeys),
      groupAdapter_(state.macros, this),
      itemAdapter_(state.macros, this) {
    // Without this, renames made in the group list would go to the adapter's default reporter,
    // which ignores failures.
    groupAdapter_.SetSaveReporter(state_.Saves());
    // What Cancel goes back to.
    openedGroups_ = store_.groups;
    // RestoreLibrary reads these nine values back as c[0] to c[8] in this order, so the order must
    // stay the same in both places.
    const int32_t choice[9] = {store_.type,  store_.repeat,   store_.delay,  store_.mode, store_.media,
                               store_.function, store_.skcode, store_.group, store_.play};
    std::copy(std::begin(choice), std::end(choice), std::begin(openedChoice_));
    setObjectName(QString::fromLatin1(kClassName));
    // Modal to the main window only: other windows of the program (the simulator) stay usable.
    setWindowModality(Qt::WindowModal);
    // No minimise button; changeEvent also undoes a minimise made some other way.
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    QString error;
    // On failure content_ stays null. Every Control lookup then returns nullptr, BindCommands is
    // not called, and InitDialog returns at once, so the window stays empty.
    content_ = package.LoadLayout(QStringLiteral("LAYOUT:macro"), this, &error);
    if (content_) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content_);
        setWindowTitle(content_->windowTitle());
        setProperty("role", content_->property("role"));
        MakeFramelessWindow(this);
        // On a small screen the content scrolls; the title bar and the row of OK and Cancel stay.
        MakeContentScrollable(content_);
        BindCommands();
    } else {
        qWarning("MacroRecordDlg: %s", qPrintable(error));
    }
    // This dialog is passed to the recorder as its window; the destructor resets the recorder
    // before anything else is torn down.
    recorder_ = std::make_unique<MacroRecorder>(channel_, store_, *this, state_.clock);
}

MacroRecordDlg::~MacroRecordDlg() {
    // The listener leaves first: once it is gone no key event is posted to this window any more.
    recorder_.reset();
}

// Looks the name up recursively among all descendants of content_, so controls inside tabs and
// scroll areas are found too.
template <class T>
T* MacroRecordDlg::Control(const char* name) const {
    if (!content_) return nullptr;
    // A control of another class counts as missing.
    return content_->findChild<T*>(QString::fromLatin1(name));
}

// Runs once, from the constructor. Each lambda captures a pointer into kCommandNames, which points
// to a string literal that lasts for the whole program.
void MacroRecordDlg::BindCommands() {
    // Return belongs to the boxes and rows being edited, never to a button of the window.
    for (QPushButton* button : content_->findChildren<QPushButton*>()) button->setAutoDefault(false);
    for (const char* name : kCommandNames)
        if (auto* button = Control<QAbstractButton>(name))
            connect(button, &QAbstractButton::clicked, this, [this, name] { OnCommand(QString::fromLatin1(name)); });
    // It uses clicked rather than toggled, so the setChecked calls in InitDialog and
    // OnRecordBoxClicked do not call back into OnRecordBoxClicked.
    if (auto* box = Control<QCheckBox>("chk_macro_record"))
        connect(box, &QAbstractButton::clicked, this, &MacroRecordDlg::OnRecordBoxClicked);
    // The delay modes exclude each other, so that the boxes always show the mode in force.
    delayModeGroup_ = new QButtonGroup(this);
    delayModeGroup_->setExclusive(true);
    // The button id is the mode, so the exclusive group unchecks the other two boxes whenever one
    // is checked.
    for (int32_t mode = 0; mode < 3; ++mode) {
        delayModeBoxes_[mode] = Control<QAbstractButton>(kDelayModeBoxNames[mode]);
        if (!delayModeBoxes_[mode]) continue;
        delayModeGroup_->addButton(delayModeBoxes_[mode], mode);
        connect(delayModeBoxes_[mode], &QAbstractButton::clicked, this, [this, mode] { OnDelayMode(mode); });
    }
}

// Until InitDialog calls this, these members are null. That is why OnDelayMode and
// OnRecordBoxClicked look up their own control if it is missing.
void MacroRecordDlg::FindControls() {
    tabs_ = Control<QTabWidget>("tab_macro_mode_selection");
    delayBox_ = Control<QSpinBox>("edit_macro_delay_time");
    repeatBox_ = Control<QSpinBox>("edit_macro_repeat_times");
    recordBox_ = Control<QCheckBox>("chk_macro_record");
    singleRecordBox_ = Control<QCheckBox>("chk_single_record");
    singleKeyBox_ = Control<QLabel>("edit_single_key");
    functionKeyList_ = Control<QComboBox>("cmb_media_keys");
    combinationList_ = Control<QComboBox>("cmb_function_keys");
    playModeList_ = Control<QComboBox>("macro_play_mode");
}

// initialised_ is set inside InitDialog, so later shows skip both the setup and the placement.
void MacroRecordDlg::showEvent(QShowEvent* event) {
    if (!initialised_) {
        InitDialog();
        // Inside the available area of the owner's screen (without an owner, the window's own).
        QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
        if (screen) PlaceInsideArea(this, screen->availableGeometry());
    }
    QDialog::showEvent(event);
}

// The restore is queued so that it runs after this state change has been fully handled.
void MacroRecordDlg::changeEvent(QEvent* event) {
    // The main window waits for this one: minimised, it would leave the program unreachable.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QMetaObject::invokeMethod(this, [this] { showNormal(); }, Qt::QueuedConnection);
    QDialog::changeEvent(event);
}

// Signals are connected before the initial values are set only where the setting is blocked or has
// to reach the store. The spin boxes are connected after their setValue, so opening the window
// stores nothing. When the open tab differs from store_.type, setCurrentIndex goes through
// OnTabChanged, which tells the recorder and saves.
void MacroRecordDlg::InitDialog() {
    if (initialised_) return;
    initialised_ = true;
    if (!content_) return;

    // 1-2: the two lists, and the group to show.
    itemList_ = Control<QTableView>("key_info");
    if (itemList_) {
        QWidget* rowTemplate = nullptr;
        // If several widgets carry the "key_info" template property, the last one found is used.
        for (QWidget* w : content_->findChildren<QWidget*>())
            if (w->property("template").toString() == QLatin1String("key_info")) rowTemplate = w;
        itemAdapter_.Attach(itemList_, rowTemplate);
    }
    groupList_ = Control<QListView>("macro_group");
    if (groupList_) {
        groupAdapter_.SetListener(this);
        groupAdapter_.Attach(groupList_);
        // A Ctrl+click that empties the selection hides the items; SetGroupFromSelection then
        // stores -1.
        connect(&groupAdapter_, &MacroGroupAdapter::selectionCleared, this, [this] {
            itemAdapter_.ShowGroup(-1);
            SetGroupFromSelection();
        });
    }
    // No group chosen (a key that plays none) selects none; a position past the list as well.
    if (store_.group >= store_.GroupCount()) store_.group = -1;
    if (store_.group < 0) store_.group = -1;
    // SelectRow does not notify the listener, so the item list is pointed at the group explicitly.
    groupAdapter_.SelectRow(store_.group);
    itemAdapter_.ShowGroup(store_.group);

    // 3-4 (the recorder's last event time is -1 from its creation)
    QStringList names;
    // The keys are listed in id order, joined by commas. Text set earlier through
    // ShowCurrentAssignment takes its place.
    for (const auto& [id, name] : chosenKeys_) names << MacroWindowText(QString::fromStdWString(name));
    if (auto* keys = Control<QLabel>("text_recording_keys")) keys->setText(currentText_.isEmpty() ? names.join(',') : currentText_);

    // 5-6: the delay mode; a delay or repeat count outside its range (an old or hand-edited
    // file) is brought into it, so that no key is held for days and no playback runs forever.
    const int32_t delay = std::clamp<int32_t>(store_.delay, 0, kLongestDelayMs);
    const int32_t repeat = std::clamp<int32_t>(store_.repeat, 1, kMostRepeats);
    if (store_.mode >= 3 || store_.mode < 0 || delay != store_.delay || repeat != store_.repeat) {
        if (store_.mode >= 3 || store_.mode < 0) store_.mode = 0;
        store_.delay = delay;
        store_.repeat = repeat;
        SaveStore();
    }
    // setChecked does not emit clicked, so OnDelayMode is not called here.
    for (int32_t mode = 0; mode < 3; ++mode)
        if (delayModeBoxes_[mode]) delayModeBoxes_[mode]->setChecked(mode == store_.mode);

    // 7-8
    FindControls();
    if (singleKeyBox_) {
        // The box keeps the key code of the key-table row that was found, through ShowSingleKey.
        const KeyNameRow& row = FindKeyName(static_cast<uint32_t>(store_.skcode));
        ShowSingleKey(KeyNameUtf8(row), row.keyCode());
    }

    // 9-10: the lists and the catalogues (filled quietly: filling is not a choice).
    if (playModeList_) {
        connect(playModeList_, &QComboBox::currentIndexChanged, this, &MacroRecordDlg::OnPlayModeChanged);
        // The layout names the play kind of each entry.
        const QStringList kinds = playModeList_->property("playKinds").toString().split(',', Qt::SkipEmptyParts);
        for (int i = 0; i < playModeList_->count() && i < kinds.size(); ++i)
            playModeList_->setItemData(i, ReadBoxNumber(kinds[i]));
        // The key's own play kind, when the window opens on its assignment.
        if (store_.play < 0 && store_.playValue > 0) store_.play = playModeList_->findData(store_.playValue);
    }
    if (functionKeyList_) {
        // The index itself is stored, not the entry's text.
        connect(functionKeyList_, &QComboBox::currentIndexChanged, this, [this](int index) {
            store_.media = index;
            SaveStore();
        });
    }
    if (combinationList_) {
        connect(combinationList_, &QComboBox::currentIndexChanged, this, [this](int index) {
            store_.function = index;
            SaveStore();
        });
    }
    const DeviceConfig& config = state_.config;
    if (functionKeyList_) {
        // Adding the first item to an empty combo box selects it, and the blocker keeps that from
        // writing index 0 into the store.
        const QSignalBlocker quiet(functionKeyList_);
        for (const FunctionKeyEntry& entry : config.functionKeys)
            functionKeyList_->addItem(QCoreApplication::translate("", entry.name.c_str()));
    }
    if (combinationList_) {
        const QSignalBlocker quiet(combinationList_);
        for (const CombinationKeyEntry& entry : config.combinationKeys)
            combinationList_->addItem(QCoreApplication::translate("", entry.name.c_str()));
    }
    // An empty catalogue says so instead of offering an empty list.
    for (auto [list, hint] : {std::pair{functionKeyList_, "text_no_function_keys"}, std::pair{combinationList_, "text_no_combinations"}}) {
        if (!list) continue;
        // An empty list is disabled and its hint line shown; a filled list hides the hint.
        list->setEnabled(list->count() > 0);
        if (auto* line = Control<QLabel>(hint)) line->setVisible(list->count() == 0);
    }

    // 11-12: the record box, the two number boxes and the tabs.
    if (tabs_) {
        connect(tabs_, &QTabWidget::currentChanged, this, &MacroRecordDlg::OnTabChanged);
        if (store_.type >= 0 && store_.type < tabs_->count()) tabs_->setCurrentIndex(store_.type);
    }

    // 13-15: the boxes show the store; only the user's changes are stored back.
    if (delayBox_) {
        // The range is set before the value because QSpinBox's default maximum of 99 would
        // otherwise cut a larger stored delay.
        delayBox_->setRange(0, kLongestDelayMs);
        // Mode 2 shows 0 but keeps store_.delay. Modes 0 and 2 lock the box, and OnDelayEdited
        // ignores changes outside mode 1 anyway.
        delayBox_->setValue(store_.mode == 2 ? 0 : store_.delay);
        if (store_.mode == 0 || store_.mode == 2) delayBox_->setEnabled(false);
        connect(delayBox_, &QSpinBox::valueChanged, this, &MacroRecordDlg::OnDelayEdited);
    }
    if (repeatBox_) {
        repeatBox_->setRange(1, kMostRepeats);
        repeatBox_->setValue(store_.repeat);
        connect(repeatBox_, &QSpinBox::valueChanged, this, &MacroRecordDlg::OnRepeatEdited);
    }
    if (recordBox_) {
        recordBox_->setChecked(false);
        // Room for "Stop record" too: the window keeps its width when a recording starts.
        recordBox_->ensurePolished();
        const QFontMetrics metrics = recordBox_->fontMetrics();
        int widest = 0;
        for (const char* text : {"Start record", "Stop record"})
            widest = std::max(widest, metrics.horizontalAdvance(MacroWindowText(QString::fromLatin1(text))));
        // The hint width minus the current text plus the widest label. For example, a hint of 120
        // with a current text of 70 and a widest label of 90 gives 140.
        recordBox_->setMinimumWidth(recordBox_->sizeHint().width() - metrics.horizontalAdvance(recordBox_->text()) + widest);
    }

    // 16-18: the chosen entries (a position outside a list selects nothing).
    auto select = [](QComboBox* list, int32_t position) {
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
    };
    if (playModeList_) {
        select(playModeList_, store_.play);
        // The stored kind follows whatever entry is now shown, or 0 when none is.
        store_.playValue = playModeList_->currentIndex() >= 0 ? playModeList_->currentData().toInt() : 0;
    }
    if (combinationList_) select(combinationList_, store_.function);
    if (functionKeyList_) select(functionKeyList_, store_.media);
    if (singleRecordBox_) singleRecordBox_->setChecked(false);

    // 19: the single-key tab captures at once.
    recorder_->OnWindowOpened(store_.type);
    ShowRecordingState();
}

// --- commands -------------------------------------------------------------------------------

void MacroRecordDlg::OnCommand(const QString& name) {
    // Each branch matches one name from kCommandNames; an unknown name does nothing.
    if (name == QLatin1String("btnRestore")) {
        showNormal();
    } else if (name == QLatin1String("btnMin")) {
        // Not minimised: the main window waits for this window to close.
    } else if (name == QLatin1String("btnOK")) {
        // OK only assigns something: otherwise the window says what is missing and stays.
        const QString missing = MissingForOk();
        // An empty text clears the line, so a complaint left from an earlier OK disappears once
        // nothing is missing.
        ShowMissing(missing);
        if (!missing.isEmpty()) return;
        // On tab 3 the stored group is left as it is; otherwise, with keys chosen, it becomes the
        // selected row, or -1 when no row is selected.
        if (!chosenKeys_.empty() && OpenTab() != 3) store_.group = groupAdapter_.SelectedRow();
        done(kResultOk);
    } else if (name == QLatin1String("btnCancel") || name == QLatin1String("btn_cancel")) {
        done(kResultCancel);
    } else if (name == QLatin1String("btnDelete")) {
        done(DeleteResult());
    } else if (name == QLatin1String("groupAdd")) {
        // The failure is reported, but the rows are rebuilt anyway to match whatever the store now
        // holds.
        if (!store_.AddGroup()) state_.Saves().SaveFailed(store_.path, store_.LastError());
        groupAdapter_.NotifyDataSetChanged();
        // The new group is the one the user goes on with: selected, its (empty) items shown.
        const int32_t added = store_.GroupCount() - 1;
        if (added >= 0) {
            store_.group = added;
            groupAdapter_.SelectRow(added);
            itemAdapter_.ShowGroup(added);
            ShowMissing({});
        }
    } else if (name == QLatin1String("groupDel")) {
        DeleteSelectedGroup();
    } else if (name == QLatin1String("item_up")) {
        const int32_t p = itemAdapter_.SelectedRow();
        MacroGroup* group = itemAdapter_.Group();
        // p > 0 keeps the first row, and an empty selection, from moving; the selection then
        // follows the item up.
        if (group && p > 0 && group->MoveUp(p)) {
            itemAdapter_.NotifyDataSetChanged();
            itemAdapter_.SelectRow(p - 1);
        }
        // Runs whether or not anything moved, so the stored group always ends up matching the
        // group list's selection.
        SetGroupFromSelection();
    } else if (name == QLatin1String("item_down")) {
        const int32_t p = itemAdapter_.SelectedRow();
        MacroGroup* group = itemAdapter_.Group();
        // The selection follows the item down when the group reports a move.
        if (group && p < group->ItemCount() && group->MoveDown(p)) {
            itemAdapter_.NotifyDataSetChanged();
            itemAdapter_.SelectRow(p + 1);
        }
        SetGroupFromSelection();
    } else if (name == QLatin1String("item_delete")) {
        if (MacroGroup* group = itemAdapter_.Group()) group->DeleteItem(itemAdapter_.SelectedRow());
        // The rows are rebuilt even when no group is shown; rebuilding drops the item selection.
        itemAdapter_.NotifyDataSetChanged();
        SetGroupFromSelection();
    } else if (name == QLatin1String("item_clear")) {
        if (MacroGroup* group = itemAdapter_.Group()) group->Clear();
        itemAdapter_.NotifyDataSetChanged();
        SetGroupFromSelection();
    } else if (name == QLatin1String("groupImport")) {
        ImportGroups();
    } else if (name == QLatin1String("groupExport")) {
        ExportGroups();
    }
}

// ";;" separates the two filter entries in the file dialogs' filter string.
QString MacroRecordDlg::LibraryFilter() {
    return MacroWindowText(QStringLiteral("Macro library (*.xml)")) + QStringLiteral(";;") +
           MacroWindowText(QStringLiteral("All files (*)"));
}

// firstNew is the group count before the import. Because MacroImport::Add appends, it is also the
// position of the first imported group: with 3 groups and 2 imported, the new ones are at 3 and 4
// and row 3 is shown. The message box is informational only when groups were actually added.
void MacroRecordDlg::ImportGroups() {
    const QString caption = MacroWindowText(QStringLiteral("Import macro groups"));
    const QString file = files_.ChooseFileToOpen(this, caption, LibraryFilter());
    if (file.isEmpty() || !isVisible()) return;  // cancelled, or the window closed meanwhile
    // Always added beside the user's groups, never in their place.
    std::string error;
    bool unreadable = false;
    int imported = 0;
    std::vector<MacroRename> renamed;
    const int32_t firstNew = store_.GroupCount();
    const bool ok = ImportMacroLibrary(store_, file.toStdString(), MacroImport::Add, &error, &unreadable, &imported, &renamed);
    QString text;
    if (!ok && unreadable) {
        text = MacroWindowText(QStringLiteral("%1 could not be imported: %2")).arg(file, QString::fromStdString(error)) +
               QStringLiteral("\n\n") +
               MacroWindowText(QStringLiteral("Choose a macro library exported by this program. Your macro groups are unchanged."));
    } else if (!ok) {
        text = MacroWindowText(QStringLiteral("The imported groups could not be saved: %1")).arg(QString::fromStdString(error)) +
               QStringLiteral("\n\n") +
               MacroWindowText(QStringLiteral("Nothing was added. Check that the settings folder can be written, then try again."));
    } else if (imported == 0) {
        text = MacroWindowText(QStringLiteral("%1 holds no macro groups: nothing was added.")).arg(file);
    } else {
        groupAdapter_.NotifyDataSetChanged();
        // The first group that came in is shown, so that the user sees what was added.
        store_.group = firstNew;
        groupAdapter_.SelectRow(firstNew);
        itemAdapter_.ShowGroup(firstNew);
        ShowMissing({});
        QStringList lines{MacroWindowText(QStringLiteral("Macro groups added: %1 (from %2)."))
                              .arg(imported)
                              .arg(QFileInfo(file).fileName())};
        for (const MacroRename& r : renamed)
            lines << MacroWindowText(QStringLiteral("\"%1\" was added as \"%2\": the name was taken."))
                         .arg(QString::fromStdString(r.from), QString::fromStdString(r.to));
        lines << MacroWindowText(QStringLiteral("Your other macro groups are unchanged."));
        text = lines.join('\n');
    }
    if (ok && imported > 0)
        boxes_.ShowInformation(this, caption, text);
    else
        boxes_.Show(this, caption, text, MessageBoxButtons::Ok);
}

// Nothing is exported from an empty store; the suggested file is "macros.xml" in the home folder.
void MacroRecordDlg::ExportGroups() {
    const QString caption = MacroWindowText(QStringLiteral("Export macro groups"));
    if (store_.GroupCount() == 0) {
        boxes_.Show(this, caption, MacroWindowText(QStringLiteral("There are no macro groups to export.")),
                            MessageBoxButtons::Ok);
        return;
    }
    const QString suggested = QDir::home().filePath(QStringLiteral("macros.xml"));
    const QString file = files_.ChooseFileToSave(this, caption, suggested, LibraryFilter());
    if (file.isEmpty() || !isVisible()) return;
    std::string error;
    if (ExportMacroLibrary(store_, file.toStdString(), &error)) {
        boxes_.ShowInformation(
            this, caption, MacroWindowText(QStringLiteral("Macro groups exported: %1 (to %2).")).arg(store_.GroupCount()).arg(file));
        return;
    }
    boxes_.Show(this, caption,
                        MacroWindowText(QStringLiteral("The macro groups could not be exported: %1")).arg(QString::fromStdString(error)) +
                            QStringLiteral("\n\n") + MacroWindowText(QStringLiteral("Choose a folder you can write to, then try again.")),
                        MessageBoxButtons::Ok);
}

// Each save goes through the program's reporter together with the store's path and last error, so
// a failed save is reported where the program reports failures.
void MacroRecordDlg::SaveStore() { ReportSave(store_.Save(), state_.Saves(), store_.path, store_.LastError()); }

// The flags are reset even when nothing changed. The file is saved again only when the groups or
// one of the nine choices differ from the opening state.
void MacroRecordDlg::RestoreLibrary() {
    const int32_t* c = openedChoice_;
    const bool same = store_.groups == openedGroups_ && store_.type == c[0] && store_.repeat == c[1] &&
                      store_.delay == c[2] && store_.mode == c[3] && store_.media == c[4] && store_.function == c[5] &&
                      store_.skcode == c[6] && store_.group == c[7] && store_.play == c[8];
    libraryKept_ = false;
    deletedGroups_.clear();
    if (same) return;
    store_.groups = openedGroups_;
    store_.type = c[0];
    store_.repeat = c[1];
    store_.delay = c[2];
    store_.mode = c[3];
    store_.media = c[4];
    store_.function = c[5];
    store_.skcode = c[6];
    store_.group = c[7];
    store_.play = c[8];
    SaveStore();
}

// Lists the names deleted in this session that no group carries any longer, each once. For
// example, deleting "A" and then importing a group named "A" leaves "A" off the list.
std::vector<std::string> MacroRecordDlg::DeletedGroups() const {
    std::vector<std::string> gone;
    for (const std::string& name : deletedGroups_) {
        const bool back = std::any_of(store_.groups.begin(), store_.groups.end(), [&](const MacroGroup& g) { return g.name == name; });
        if (!back && std::find(gone.begin(), gone.end(), name) == gone.end()) gone.push_back(name);
    }
    return gone;
}

// Keys count as users only when their assignment type is 0 and their group name matches. The group
// is removed from the store and saved right away; Cancel brings it back through RestoreLibrary.
void MacroRecordDlg::DeleteSelectedGroup() {
    const int32_t row = groupAdapter_.SelectedRow();
    if (row < 0 || row >= store_.GroupCount()) return;
    const std::string name = store_.groups[static_cast<size_t>(row)].name;
    QStringList users;
    for (const KeyAssignment& a : *state_.assignments.Entries())
        if (a.type == 0 && a.group == name) users << MacroWindowText(QString::fromStdString(a.name));
    const QString shown = MacroWindowText(QString::fromStdString(name));
    QString text = MacroWindowText(QStringLiteral("Delete the macro group \"%1\" and its %n recorded key event(s)?"))
                       .arg(shown);
    // "%n" is not a QString::arg marker, so it survives arg(shown) and is replaced here by the
    // item count.
    text.replace(QStringLiteral("%n"), QString::number(store_.groups[static_cast<size_t>(row)].ItemCount()));
    text += QStringLiteral("\n\n");
    if (users.isEmpty())
        text += MacroWindowText(QStringLiteral("No key plays it."));
    else
        text += MacroWindowText(QStringLiteral("Played by: %1. When this window closes with OK or Remove assignment, "
                                               "these keys go back to sending their own key."))
                    .arg(users.join(QStringLiteral(", ")));
    text += QStringLiteral("\n") + MacroWindowText(QStringLiteral("Cancel in this window brings the group back."));
    if (boxes_.Ask(this, MacroWindowText(QStringLiteral("Delete macro group")), text) != MessageBoxAnswer::Ok) return;
    store_.groups.erase(store_.groups.begin() + row);
    deletedGroups_.push_back(name);
    SaveStore();
    groupAdapter_.NotifyDataSetChanged();
    // The stored group becomes the view's selection as it is after the rebuild, and the item list
    // follows it.
    store_.group = groupAdapter_.SelectedRow();
    itemAdapter_.ShowGroup(store_.group);
    ShowMissing({});
}

// Type 0 is shown as a macro named by the assignment's group; any other type shows its group field
// as plain text.
QString MacroRecordDlg::CurrentAssignmentText(const QString& key, const KeyAssignment* current) {
    if (!current) return MacroWindowText(QStringLiteral("%1 now: not assigned (sends its own key)")).arg(key);
    const QString what = MacroWindowText(QString::fromStdString(current->group));
    if (current->type == 0) return MacroWindowText(QStringLiteral("%1 now: macro \"%2\"")).arg(key, what);
    return MacroWindowText(QStringLiteral("%1 now: %2")).arg(key, what);
}

// The text is kept so that InitDialog uses it if this is called before the window is first shown.
void MacroRecordDlg::ShowCurrentAssignment(const QString& text) {
    currentText_ = text;
    if (auto* line = Control<QLabel>("text_recording_keys")) line->setText(text);
}

// Rebuilding the rows drops the item selection.
void MacroRecordDlg::RefreshItemList() {
    itemAdapter_.NotifyDataSetChanged();
    // Keys came in: whatever the line said about an empty group is no longer so.
    ShowMissing({});
}

void MacroRecordDlg::SetGroupFromSelection() { store_.group = groupAdapter_.SelectedRow(); }

// The row is a position, as everywhere in this window; the name is not needed.
void MacroRecordDlg::OnMacroGroupClicked(int32_t row, const QString&) {
    itemAdapter_.ShowGroup(row);
    SetGroupFromSelection();
}

// This can run before FindControls, so it finds the box itself if needed. With no group selected
// the box is unchecked again, and the recorder is told false.
void MacroRecordDlg::OnRecordBoxClicked() {
    if (!recordBox_) recordBox_ = Control<QCheckBox>("chk_macro_record");
    if (!recordBox_) return;
    // Recording needs a group to record into.
    if (groupAdapter_.SelectedRow() < 0) {
        recordBox_->setChecked(false);
    } else {
        recordBox_->setText(MacroWindowText(recordBox_->isChecked() ? QStringLiteral("Stop record") : QStringLiteral("Start record")));
    }
    recorder_->OnRecordToggled(recordBox_->isChecked());
    ShowRecordingState();
}

// The indicator shows only while the record box is checked and the recorded-macro tab is open.
void MacroRecordDlg::ShowRecordingState() {
    const bool recording = RecordChecked() && OpenTab() == kRecordedMacroTab;
    if (auto* indicator = Control<QLabel>("text_recording")) indicator->setVisible(recording);
}

void MacroRecordDlg::ShowMissing(const QString& text) {
    if (auto* line = Control<QLabel>("text_missing")) line->setText(text);
}

// Returns the first thing missing for the open tab, or an empty text when OK may close. A tab
// index outside 0 to 3 never blocks OK.
QString MacroRecordDlg::MissingForOk() const {
    const DeviceConfig& config = state_.config;
    switch (OpenTab()) {
        case kRecordedMacroTab: {
            const int32_t row = groupAdapter_.SelectedRow();
            if (row < 0 || row >= store_.GroupCount())
                return MacroWindowText(QStringLiteral("Choose a macro group, or create one with New."));
            if (store_.groups[static_cast<size_t>(row)].ItemCount() == 0)
                return MacroWindowText(QStringLiteral("The chosen macro group is empty: record keys into it first."));
            if (playModeList_ && playModeList_->currentIndex() < 0) return MacroWindowText(QStringLiteral("Choose a play mode."));
            return {};
        }
        case kSingleKeyTab:
            if (store_.skcode == 0) return MacroWindowText(QStringLiteral("Press the key that this key will send."));
            return {};
        case 2: {
            const int index = functionKeyList_ ? functionKeyList_->currentIndex() : -1;
            // An empty catalogue is reported before the index is checked, because with no entries
            // the index can only be -1.
            if (config.functionKeys.empty()) return MacroWindowText(QStringLiteral("No function keys are configured: config.xml lists none."));
            if (index < 0 || static_cast<size_t>(index) >= config.functionKeys.size())
                return MacroWindowText(QStringLiteral("Choose a function key."));
            return {};
        }
        case 3: {
            const int index = combinationList_ ? combinationList_->currentIndex() : -1;
            if (config.combinationKeys.empty())
                return MacroWindowText(QStringLiteral("No key combinations are configured: config.xml lists none."));
            if (index < 0 || static_cast<size_t>(index) >= config.combinationKeys.size())
                return MacroWindowText(QStringLiteral("Choose a key combination."));
            if (config.combinationKeys[static_cast<size_t>(index)].codes.empty())
                return MacroWindowText(QStringLiteral("This key combination lists no keys."));
            return {};
        }
        default:
            return {};
    }
}

// The blocker keeps setValue from reaching OnDelayEdited. Mode 1 brings back the stored delay;
// mode 2 shows 0 without changing store_.delay; mode 0 leaves the shown value.
void MacroRecordDlg::OnDelayMode(int32_t mode) {
    store_.mode = mode;
    if (!delayBox_) delayBox_ = Control<QSpinBox>("edit_macro_delay_time");
    if (delayBox_) {
        const QSignalBlocker quiet(delayBox_);
        if (mode == 1) {
            delayBox_->setEnabled(true);
            delayBox_->setValue(store_.delay);
        } else {
            if (mode == 2) delayBox_->setValue(0);
            delayBox_->setEnabled(false);
        }
    }
    SaveStore();
}

void MacroRecordDlg::OnPlayModeChanged(int index) {
    store_.play = index;
    // With no entry selected (-1) the stored kind is 0.
    store_.playValue = index >= 0 && playModeList_ ? playModeList_->itemData(index).toInt() : 0;
    SaveStore();
}

void MacroRecordDlg::OnTabChanged(int index) {
    // The recorder learns of the tab change before store_.type is updated.
    recorder_->OnTabChanged(index);
    store_.type = index;
    SaveStore();
    ShowRecordingState();
    ShowMissing({});
}

void MacroRecordDlg::OnRepeatEdited(int value) {
    store_.repeat = value;
    SaveStore();
}

void MacroRecordDlg::OnDelayEdited(int value) {
    // Outside mode 1 the box shows no delay of its own, so its value is not stored.
    if (store_.mode != 1) return;
    store_.delay = value;
    SaveStore();
}

// --- recording ------------------------------------------------------------------------------

void MacroRecordDlg::PostCapturedEvent(uint32_t keyCode, int32_t pressed, int32_t time) {
    // postEvent takes ownership of the event and delivers it later through event() in the thread
    // that owns this window, whichever thread calls this.
    QCoreApplication::postEvent(this, new CapturedKeyEvent(keyCode, pressed != 0, time));
}

void MacroRecordDlg::CloseFromOutside() {
    // The flag makes done() save rather than restore, even though the result is Cancel.
    closingFromOutside_ = true;
    done(kResultCancel);
}

void MacroRecordDlg::done(int result) {
    // The recorder is told before the store is restored or saved.
    if (recorder_) recorder_->OnWindowClosing();
    // For example, the Cancel button restores the opening state, while CloseFromOutside, with the
    // same result, keeps and saves what is there.
    if (result == kResultCancel && !closingFromOutside_) {
        RestoreLibrary();
    } else {
        // What was recorded or arranged is kept: the items are only in memory until saved.
        SaveStore();
    }
    // A file dialog or message box of this window closes with it (the keyboard went away, or the
    // program is ending), so that the window's own loop can end now.
    for (QDialog* open : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (open->isVisible()) open->reject();
    QDialog::done(result);
}

bool MacroRecordDlg::event(QEvent* event) {
    // The pressed flag goes back to the recorder as 1 or 0, the same form PostCapturedEvent
    // received.
    if (event->type() == CapturedKeyEvent::kType) {
        auto* captured = static_cast<CapturedKeyEvent*>(event);
        recorder_->OnCapturedEvent(captured->keyCode, captured->pressed ? 1 : 0, captured->time);
        return true;
    }
    return QDialog::event(event);
}

// Without a tab widget, the stored type stands in for the open tab.
int32_t MacroRecordDlg::OpenTab() const { return tabs_ ? tabs_->currentIndex() : store_.type; }

bool MacroRecordDlg::RecordChecked() const { return recordBox_ && recordBox_->isChecked(); }

void MacroRecordDlg::ShowSingleKey(const std::string& name, uint32_t keyCode) {
    if (!singleKeyBox_) return;
    singleKeyBox_->setText(MacroWindowText(QString::fromStdString(name)));
    // The key code is kept on the label so the shown key can be read back with its code.
    singleKeyBox_->setProperty("keyCode", keyCode);  // the box's user data
}

}  // namespace tavelin::app
