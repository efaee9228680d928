#pragma once
// The two lists of the macro window on Qt's model/view: the macro groups (one editable name a
// row) and the items of the shown group (code, name, state, editable delay). Both read the
// MacroStore directly and refer to groups by position, never by pointer, since adding and
// deleting groups moves them in memory.
#include <cstdint>
#include <functional>

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QString>
#include <QStyledItemDelegate>

#include "macro/macro_store.h"
#include "settings/save_reporter.h"

class QHeaderView;
class QListView;
class QTableView;
class QWidget;

namespace tavelin::app {

// Receives the clicks on a group row.
class IOnMacroGroupClickedListener {
public:
    virtual ~IOnMacroGroupClickedListener() = default;
    virtual void OnMacroGroupClicked(int32_t row, const QString& name) = 0;
};

// The translation the macro window gives every text it shows: its own context first, then the
// shared one (key names).
QString MacroWindowText(const QString& text);

// A key code as the item list shows it: its usage page by name and its usage ("Keyboard 0B",
// "Media E9"); a page without a name as "page:usage" in hexadecimal.
QString KeyCodeText(uint32_t code);

// Row i is the group at position i; its name is edited in place through an SEditEx box named
// "group_name" that renames the group (saved) on every change.
class MacroGroupAdapter : public QAbstractListModel {
    Q_OBJECT
public:
    explicit MacroGroupAdapter(MacroStore& store, QObject* parent = nullptr);

    void SetListener(IOnMacroGroupClickedListener* listener) { listener_ = listener; }
    // Where a rename that could not be saved is reported.
    void SetSaveReporter(ISaveReporter& saves) { saves_ = &saves; }
    // Gives `view` this adapter and its row editor, and routes the rows' clicks (and selection
    // moves by keyboard) to the listener.
    void Attach(QListView* view);
    // The store's groups changed in number or order: the rows are built again.
    void NotifyDataSetChanged();

    // Selects a row without calling the listener; -1 clears the selection.
    void SelectRow(int32_t row);
    // The view's selected row, -1 when none.
    int32_t SelectedRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The user left no row selected (a Ctrl+click on the selected row).
    void selectionCleared();

private:
    void OnRowCommand(int32_t row);

    MacroStore& store_;
    IOnMacroGroupClickedListener* listener_ = nullptr;
    ISaveReporter* saves_ = &IgnoredSaves();
    QListView* view_ = nullptr;
    bool quiet_ = false;  // a selection made by the program, not by the user
};

// The items of one group, four columns ("col1" to "col4"): the code (KeyCodeText), the name,
// "key down" or "key up", and the delay in an SEditEx box named "key_delay". A click
// on a column header only moves the sort mark; rows keep the store's order.
class KeyAndDelayAdapter : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class SortMark { None, Ascending, Descending };
    static constexpr int kColumns = 4;

    explicit KeyAndDelayAdapter(MacroStore& store, QObject* parent = nullptr);

    // Gives `view` this adapter and its delay editor; the header titles come from the row
    // template's column widgets ("col1" .. "col4", their window titles) when `rowTemplate` has them.
    void Attach(QTableView* view, QWidget* rowTemplate);

    // Widens the code, name and state columns to the longest text each can show (a code of
    // every usage page with a four-digit usage, every key name of the key table, "key down" and
    // "key up", in the interface's language), and each to its title with a sort mark beside it;
    // the view is made wide enough for them and the delay column. Attach does it once.
    void FitColumns();

    // The group the rows show, by position; -1 (or any position outside the list) shows none.
    void ShowGroup(int32_t position);
    int32_t ShownGroup() const { return group_; }
    MacroGroup* Group() const;
    // The items changed: the rows are built again (the selection is dropped).
    void NotifyDataSetChanged();

    void SelectRow(int32_t row);
    int32_t SelectedRow() const;

    SortMark Mark(int column) const;
    // A header click: no mark or descending becomes ascending, ascending becomes descending,
    // every other column loses its mark.
    void OnHeaderClicked(int column);

    // A delay typed into a row: one decimal integer with an optional sign (a negative one is kept
    // as its 32-bit two's complement). True when it was read; the item changes only when it
    // differs. Not saved: the next save of the store writes it.
    bool SetDelayText(int32_t row, const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void ShowMarks();

    MacroStore& store_;
    int32_t group_ = -1;
    QTableView* view_ = nullptr;
    bool delayEditable_ = true;
    QString titles_[kColumns];
    SortMark marks_[kColumns] = {};
};

// The row editor of both lists: an SEditEx box that hands every change to the adapter at once.
// For the delay column, text that is not a number puts the item's delay back when editing ends.
class MacroRowEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `editorName` is the template control's name ("group_name", "key_delay").
    MacroRowEditorDelegate(QString editorName, bool numeric, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QString editorName_;
    bool numeric_;
};

// Reads a delay as typed: leading white space, an optional sign, at least one digit, then
// anything. False when there is no digit or the number is outside 0 to 65535 ms.
bool ParseDelayText(const QString& text, uint32_t* delay);

}  // namespace tavelin::app
