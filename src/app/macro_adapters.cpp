/*
 * Qt model adapters that show a MacroStore in the macro window. MacroGroupAdapter lists the groups
 * and tells a listener which group was clicked or selected. KeyAndDelayAdapter shows the items of
 * the group chosen with ShowGroup as a four-column table whose delay column can be edited.
 * MacroRowEditorDelegate supplies SEditEx boxes that commit every keystroke to the model. Both
 * adapters read the store on every call, so after the store changes elsewhere the owner must call
 * NotifyDataSetChanged to reset the views.
 */
#include "app/macro_adapters.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include "app/edit_ex.h"
#include "settings/key_names.h"
#include "settings/number_text.h"

namespace tavelin::app {
namespace {

constexpr const char* kWindowContext = "MacroWindow";

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// The width a cell of `view` needs to show `text` whole on one line, as its delegate measures it.
int CellWidth(const QTableView& view, const QString& text) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = QFontMetrics(view.font());
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.text = text;
    option.widget = &view;
    option.rect = QRect();
    // The rect is empty, so the size depends only on the text, the font and the style's item
    // margins.
    return view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
}

}  // namespace

// When the "MacroWindow" context has no entry, translate returns the source unchanged, so the
// empty context is tried next. A translation that equals its source also falls through to the
// empty context. An untranslated "Keyboard" stays "Keyboard".
QString MacroWindowText(const QString& text) {
    if (text.isEmpty()) return text;
    const QByteArray source = text.toUtf8();
    const QString own = QCoreApplication::translate(kWindowContext, source.constData());
    if (own != text) return own;
    return QCoreApplication::translate("", source.constData());
}

// Leading blanks and one sign are allowed, but a digit must follow them. "", " ", "-" and "ms"
// fail before any number is read. "-5" passes this check but is rejected by the range test.
// `delay` is written only on success.
bool ParseDelayText(const QString& text, uint32_t* delay) {
    const std::string bytes = text.toStdString();
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r' ||
                                bytes[i] == '\v' || bytes[i] == '\f'))
        ++i;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) ++i;
    if (i >= bytes.size() || bytes[i] < '0' || bytes[i] > '9') return false;
    // A delay is 0 to 65535 ms: a negative number would wrap to a wait of weeks.
    const int32_t value = ReadInt32(bytes, NumberBase::Decimal, Overflow::Saturate);
    if (value < 0 || value > 65535) return false;
    *delay = static_cast<uint32_t>(value);
    return true;
}

// --- MacroGroupAdapter ----------------------------------------------------------------------

QString KeyCodeText(uint32_t code) {
    // The high 16 bits are the page and the low 16 the usage, padded to two upper-case hex digits.
    // 0x00070004 gives "Keyboard 04" (translated), 0x000C00E9 gives "Media E9", and the unnamed
    // page 0x00FF0010 gives "FF:10".
    const uint32_t page = code >> 16;
    const char* pageName = page == 0x07 ? "Keyboard" : page == 0x0C ? "Media" : page == 0x01 ? "System" : nullptr;
    const QString usage = QStringLiteral("%1").arg(code & 0xFFFF, 2, 16, QLatin1Char('0')).toUpper();
    if (!pageName) return QStringLiteral("%1:%2").arg(page, 2, 16, QLatin1Char('0')).arg(usage).toUpper();
    return MacroWindowText(QString::fromLatin1(pageName)) + QLatin1Char(' ') + usage;
}

MacroGroupAdapter::MacroGroupAdapter(MacroStore& store, QObject* parent) : QAbstractListModel(parent), store_(store) {}

// The delegate's parent is the view, so the view owns it. A click on a different row usually
// reaches the listener twice, once from the selection change and once from clicked, so
// OnMacroGroupClicked must tolerate a repeated row.
void MacroGroupAdapter::Attach(QListView* view) {
    view_ = view;
    view->setModel(this);
    view->setItemDelegate(new MacroRowEditorDelegate(QStringLiteral("group_name"), false, view));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { OnRowCommand(index.row()); });
    // A row reached with the keyboard is shown like a clicked one, and a selection the user
    // cleared shows no items, so the item list always follows the selected row.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // quiet_ is set during a reset and during SelectRow, so selection changes made by code
        // reach neither the listener nor selectionCleared.
        if (quiet_) return;
        const int32_t row = SelectedRow();
        if (row >= 0)
            OnRowCommand(row);
        else
            emit selectionCleared();
    });
}

void MacroGroupAdapter::OnRowCommand(int32_t row) {
    // Nothing is reported when no listener is set or the store gives no group for the row. The
    // name passed on is the stored UTF-8 one, not its translation.
    const MacroGroup* group = row >= 0 ? store_.Group(row) : nullptr;
    if (group && listener_) listener_->OnMacroGroupClicked(row, Utf8(group->name));
}

void MacroGroupAdapter::NotifyDataSetChanged() {
    // The selection survives a refresh only while its row still exists.
    const int32_t selected = SelectedRow();
    quiet_ = true;
    beginResetModel();
    endResetModel();
    quiet_ = false;
    SelectRow(selected < rowCount() ? selected : -1);
}

// A row outside the list clears both the selection and the current index.
void MacroGroupAdapter::SelectRow(int32_t row) {
    if (!view_) return;
    quiet_ = true;
    QItemSelectionModel* selection = view_->selectionModel();
    if (row >= 0 && row < rowCount()) {
        const QModelIndex at = index(row);
        selection->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        view_->scrollTo(at);
    } else {
        selection->clearSelection();
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    quiet_ = false;
}

int32_t MacroGroupAdapter::SelectedRow() const {
    if (!view_) return -1;
    const QModelIndexList rows = view_->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int MacroGroupAdapter::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : store_.GroupCount(); }

QVariant MacroGroupAdapter::data(const QModelIndex& index, int role) const {
    const MacroGroup* group = index.isValid() ? store_.Group(index.row()) : nullptr;
    if (!group) return {};
    // Display shows the translation, but the edit role gives the stored name, so the editor opens
    // on the text that is actually saved.
    if (role == Qt::DisplayRole) return MacroWindowText(Utf8(group->name));
    if (role == Qt::EditRole) return Utf8(group->name);
    if (role == Qt::UserRole) return index.row();  // the row's position
    return {};
}

bool MacroGroupAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    // Renamed (and saved) only when the name really changed.
    MacroGroup* group = store_.Group(index.row());
    const std::string name = value.toString().toStdString();
    // The delegate commits on every keystroke, so each keystroke that changes a name saves the
    // whole store once more.
    if (!group || group->name == name) return false;
    group->name = name;
    ReportSave(store_.Save(), *saves_, store_.path, store_.LastError());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags MacroGroupAdapter::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// --- KeyAndDelayAdapter ---------------------------------------------------------------------

KeyAndDelayAdapter::KeyAndDelayAdapter(MacroStore& store, QObject* parent) : QAbstractTableModel(parent), store_(store) {
    // These titles stay in use unless the row template has col1 to col4 children with non-empty
    // window titles.
    static const char* const fallback[kColumns] = {"Key code", "Key name", "State", "Delay (ms)"};
    for (int i = 0; i < kColumns; ++i) titles_[i] = QString::fromLatin1(fallback[i]);
}

void KeyAndDelayAdapter::Attach(QTableView* view, QWidget* rowTemplate) {
    view_ = view;
    if (rowTemplate) {
        for (int i = 0; i < kColumns; ++i)
            if (auto* column = rowTemplate->findChild<QWidget*>(QStringLiteral("col%1").arg(i + 1)))
                if (!column->windowTitle().isEmpty()) titles_[i] = column->windowTitle();
        // The delay column is editable only with an SEditEx box in the template.
        auto* delay = rowTemplate->findChild<QWidget*>(QStringLiteral("key_delay"));
        delayEditable_ = delay && delay->inherits("tavelin::app::SEditEx");
    }
    view->setModel(this);
    view->setItemDelegateForColumn(3, new MacroRowEditorDelegate(QStringLiteral("key_delay"), true, view));
    // Header clicks only move the marks in OnHeaderClicked. Rows always keep the group's own
    // order.
    view->setSortingEnabled(false);  // the marks never reorder rows
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &KeyAndDelayAdapter::OnHeaderClicked);
    FitColumns();
    ShowMarks();
}

// Column widths come from the longest text each column can show. The first three columns are
// widened to fit, while the last one is only counted. The view's minimum width then covers every
// column, both frame edges and a vertical scroll bar.
void KeyAndDelayAdapter::FitColumns() {
    if (!view_) return;
    view_->ensurePolished();
    QStringList longest[kColumns];
    // A usage is shown with up to four hexadecimal digits; each digit repeated four times covers
    // the widest in any font.
    for (const uint32_t page : {0x01u, 0x07u, 0x0Cu, 0xFFFFu})
        for (uint32_t digit = 0; digit < 16; ++digit) longest[0] << KeyCodeText(page << 16 | digit * 0x1111u);
    for (const KeyNameRow& row : kKeyNameTable) longest[1] << MacroWindowText(Utf8(KeyNameUtf8(row)));
    longest[2] << MacroWindowText(QStringLiteral("key down")) << MacroWindowText(QStringLiteral("key up"));
    longest[3] << QStringLiteral("65535");
    QHeaderView* header = view_->horizontalHeader();
    // The titles are measured with a sort mark shown, as a click on one shows it.
    const bool marked = header->isSortIndicatorShown();
    header->setSortIndicatorShown(true);
    const int grid = view_->showGrid() ? 1 : 0;
    int total = 0;
    for (int column = 0; column < kColumns; ++column) {
        // Starting from the header's own hint keeps the title from being cut off.
        int width = header->sectionSizeHint(column);
        for (const QString& text : longest[column]) width = std::max(width, CellWidth(*view_, text) + grid);
        // Columns are only ever widened, never narrowed.
        if (column < kColumns - 1 && header->sectionSize(column) < width) header->resizeSection(column, width);
        // The total uses the larger of the measured width and the current one. The last column
        // adds only its measured width.
        total += std::max(width, column < kColumns - 1 ? header->sectionSize(column) : 0);
    }
    header->setSortIndicatorShown(marked);
    const int frame = view_->frameWidth() * 2;
    const int bar = view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_->verticalScrollBar());
    // The new minimum width never lowers a minimum that is already larger.
    view_->setMinimumWidth(std::max(view_->minimumWidth(), total + frame + bar));
}

MacroGroup* KeyAndDelayAdapter::Group() const { return group_ >= 0 ? store_.Group(group_) : nullptr; }

void KeyAndDelayAdapter::ShowGroup(int32_t position) {
    // An out-of-range position selects no group, and the table shows no rows.
    group_ = position >= 0 && position < store_.GroupCount() ? position : -1;
    NotifyDataSetChanged();
}

void KeyAndDelayAdapter::NotifyDataSetChanged() {
    beginResetModel();
    endResetModel();
}

// Unlike the group list, a row out of range leaves the current selection as it is.
void KeyAndDelayAdapter::SelectRow(int32_t row) {
    if (!view_ || row < 0 || row >= rowCount()) return;
    const QModelIndex at = index(row, 0);
    view_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(at);
}

int32_t KeyAndDelayAdapter::SelectedRow() const {
    if (!view_) return -1;
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

KeyAndDelayAdapter::SortMark KeyAndDelayAdapter::Mark(int column) const {
    return column >= 0 && column < kColumns ? marks_[column] : SortMark::None;
}

void KeyAndDelayAdapter::OnHeaderClicked(int column) {
    if (column < 0 || column >= kColumns) return;
    // The first click on a column gives ascending, each later click flips it, and a click on
    // another column clears the previous mark.
    const SortMark next = marks_[column] == SortMark::Ascending ? SortMark::Descending : SortMark::Ascending;
    for (SortMark& mark : marks_) mark = SortMark::None;
    marks_[column] = next;
    ShowMarks();
}

// OnHeaderClicked leaves at most one mark set, and the first one found is shown.
void KeyAndDelayAdapter::ShowMarks() {
    if (!view_) return;
    QHeaderView* header = view_->horizontalHeader();
    for (int i = 0; i < kColumns; ++i) {
        if (marks_[i] == SortMark::None) continue;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(i, marks_[i] == SortMark::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        return;
    }
    header->setSortIndicatorShown(false);
}

// Fails without touching the item when there is no group, no such row, or the text is not a delay
// from 0 to 65535. The delay changes only in memory, because no save is made here. An unchanged
// value still returns true but emits nothing.
bool KeyAndDelayAdapter::SetDelayText(int32_t row, const QString& text) {
    MacroGroup* group = Group();
    MacroItem* item = group ? group->Item(row) : nullptr;
    uint32_t delay = 0;
    if (!item || !ParseDelayText(text, &delay)) return false;
    if (delay != item->delay) {
        item->delay = delay;
        const QModelIndex at = index(row, 3);
        emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
    }
    return true;
}

int KeyAndDelayAdapter::rowCount(const QModelIndex& parent) const {
    const MacroGroup* group = Group();
    return parent.isValid() || !group ? 0 : group->ItemCount();
}

int KeyAndDelayAdapter::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant KeyAndDelayAdapter::data(const QModelIndex& index, int role) const {
    const MacroGroup* group = Group();
    const MacroItem* item = group && index.isValid() ? group->Item(index.row()) : nullptr;
    if (!item) return {};
    if (role == Qt::UserRole) return index.row();
    // A name from an imported library can be longer than any the key table has: whole on hovering.
    if (role == Qt::ToolTipRole && index.column() == 1) return MacroWindowText(Utf8(item->name));
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
        case 0: return KeyCodeText(item->code);
        case 1: return MacroWindowText(Utf8(item->name));
        // State 1 reads as "key down"; any other value reads as "key up".
        case 2: return MacroWindowText(item->state == 1 ? QStringLiteral("key down") : QStringLiteral("key up"));
        case 3: return QString::number(item->delay);
        default: return {};
    }
}

bool KeyAndDelayAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != 3) return false;
    return SetDelayText(index.row(), value.toString());
}

QVariant KeyAndDelayAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    if (role == Qt::DisplayRole) return titles_[section];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags KeyAndDelayAdapter::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The delay column can be edited only when Attach found an SEditEx "key_delay" in the
    // template.
    if (index.column() == 3 && delayEditable_) flags |= Qt::ItemIsEditable;
    return flags;
}

// --- MacroRowEditorDelegate -----------------------------------------------------------------

MacroRowEditorDelegate::MacroRowEditorDelegate(QString editorName, bool numeric, QObject* parent)
    : QStyledItemDelegate(parent), editorName_(std::move(editorName)), numeric_(numeric) {}

// The object name comes from the delegate, so the box can be found as "group_name" or "key_delay".
// The "row" property carries the row's position.
QWidget* MacroRowEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* editor = new SEditEx(parent);
    editor->setObjectName(editorName_);
    editor->setProperty("row", index.row());  // the row's position, as the edit's user data
    editor->setFrame(false);
    // Every change reaches the store at once, as the user types.
    connect(editor, &QLineEdit::textEdited, this, [this, editor] {
        editor->setProperty("typing", true);
        // createEditor is const but commitData is not. The "typing" flag around the call tells
        // setModelData that the text is unfinished.
        emit const_cast<MacroRowEditorDelegate*>(this)->commitData(editor);
        editor->setProperty("typing", false);
    });
    return editor;
}

// Runs when the editor opens and again when the model reports a change to its cell. Keeping text
// that already parses to the stored value stops " 7" from being rewritten to "7" while the user
// types.
void MacroRowEditorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) return;
    const QString value = index.data(Qt::EditRole).toString();
    if (numeric_) {
        // A box that already reads as the stored number keeps its text ("-5", " 7").
        uint32_t typed = 0;
        if (ParseDelayText(edit->text(), &typed) && QString::number(typed) == value) return;
    } else if (edit->text() == value) {
        return;
    }
    edit->setText(value);
}

void MacroRowEditorDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) return;
    // Called both from each keystroke commit and when editing ends. A box reading "-" is kept
    // while typing, but if it still reads "-" when editing ends it is reset to the stored delay.
    const bool taken = model->setData(index, edit->text(), Qt::EditRole);
    // A delay that is not a number gives way to the item's delay once the user is done typing;
    // while typing, "-" or an emptied box are steps towards a number.
    if (numeric_ && !taken && !edit->property("typing").toBool()) edit->setText(index.data(Qt::EditRole).toString());
}

}  // namespace tavelin::app
