/*
 * Lets the user edit two keyword lists side by side and writes both to their files on
 * confirmation. The constructor builds the two panels with the same code, then fills each from its
 * file; the panel index that the button handlers capture selects the entry of panels_ they work
 * on. Until accept() runs, edits live in the list widgets alone, and panel_list() turns a panel
 * back into the KeywordList that the writer takes. eventFilter() makes Enter in a keyword field
 * add the keyword instead of confirming the dialog.
 */
#include "settings/filter_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "control/context.h"
#include "settings/dialog_support.h"
#include "settings/filter_lists.h"
#include "settings/settings_texts.h"

namespace pagehaul {

namespace t = settings_texts;

CFilterDlg::CFilterDlg(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setWindowTitle(qs(t::kFilterCaption));
  if (parent) setWindowIcon(parent->window()->windowIcon());
  use_dialog_face(this);

  auto* root = new QVBoxLayout(this);
  auto* panels = new QHBoxLayout;
  panels->addWidget(
      build_panel(kBlocked, t::kBlockedCaption,
                  {kBlockedOn, kBlockedIgnoreCase, kBlockedEdit, kBlockedAdd, kBlockedList, kBlockedDelete}));
  panels->addWidget(
      build_panel(kAllowed, t::kAllowedCaption,
                  {kAllowedOn, kAllowedIgnoreCase, kAllowedEdit, kAllowedAdd, kAllowedList, kAllowedDelete}));
  root->addLayout(panels);

  auto* buttons = new QDialogButtonBox;
  auto* save = buttons->addButton(qs(t::kSave), QDialogButtonBox::AcceptRole);
  set_control_id(save, 1);
  auto* cancel = buttons->addButton(qs(t::kCancel), QDialogButtonBox::RejectRole);
  set_control_id(cancel, 2);
  // Save is the button Enter should press, so Cancel gives up the autoDefault that push buttons in
  // a dialog have by default.
  cancel->setAutoDefault(false);
  save->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CFilterDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CFilterDlg::reject);
  root->addWidget(buttons);

  // Runs after both build_panel() calls, since load_panel() writes through the widget pointers
  // they store.
  load_panel(kBlocked, ctx_.paths.blocked_list_file);
  load_panel(kAllowed, ctx_.paths.allowed_list_file);
}

QWidget* CFilterDlg::build_panel(int index, const char* caption, const std::array<int, 6>& ids) {
  Panel& panel = panels_[index];
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(qs(caption));
  label->setWordWrap(true);
  column->addWidget(label);

  auto* flags = new QHBoxLayout;
  panel.on = new QCheckBox(qs(t::kSwitchOn));
  panel.ignore_case = new QCheckBox(qs(t::kIgnoreCase));
  flags->addWidget(panel.on);
  flags->addWidget(panel.ignore_case);
  flags->addStretch();
  column->addLayout(flags);

  auto* entry = new QHBoxLayout;
  panel.edit = new QLineEdit;
  // The dialog itself watches the field; eventFilter() needs this to catch Enter.
  panel.edit->installEventFilter(this);
  panel.add = new QPushButton(qs(t::kAdd));
  entry->addWidget(panel.edit, 1);
  entry->addWidget(panel.add);
  column->addLayout(entry);

  panel.list = new QListWidget;
  // With sorting on, each added item goes to the place that KeywordItem::operator< gives it, so no
  // code here sorts the list later.
  panel.list->setSortingEnabled(true);
  panel.list->setMinimumSize(260, 220);
  column->addWidget(panel.list, 1);
  panel.remove = new QPushButton(qs(t::kDelete));
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(panel.remove);
  column->addLayout(bottom);

  // Pairs with ids by position: on, ignore case, edit, add, list, remove. The constructor's id
  // lists must keep this order, or find_control() returns the wrong widget.
  const std::array<QWidget*, 6> controls = {panel.on,  panel.ignore_case, panel.edit,
                                            panel.add, panel.list,        panel.remove};
  for (std::size_t i = 0; i < controls.size(); ++i) set_control_id(controls[i], ids[i]);
  // Enter outside a keyword edit is "保存": the panel buttons never take it.
  panel.add->setAutoDefault(false);
  panel.remove->setAutoDefault(false);

  // clicked comes from the user, not from setChecked(), so load_panel() has to call update_panel()
  // itself.
  connect(panel.on, &QCheckBox::clicked, this, [this, index] { update_panel(index); });
  connect(panel.add, &QPushButton::clicked, this, [this, index] { add_keyword(index); });
  connect(panel.remove, &QPushButton::clicked, this, [this, index] { delete_keyword(index); });
  return box;
}

namespace {

// A keyword in its sorted place: keywords are ordered by their characters'
// codes, whatever the language of the desktop (a Chinese collation would put
// Chinese keywords before Latin ones), so that the saved files do not depend on it.
class KeywordItem : public QListWidgetItem {
 public:
  explicit KeywordItem(const QString& text) : QListWidgetItem(text) {}
  // Case-sensitive: "Zoo" comes before "apple", as Z is 90 and a is 97.
  bool operator<(const QListWidgetItem& other) const override { return text().compare(other.text()) < 0; }
};

}  // namespace

void CFilterDlg::load_panel(int index, const std::string& file) {
  const KeywordList list = read_keyword_list(file);
  if (!list.flags_read) return;  // the panel keeps its first state
  Panel& panel = panels_[index];
  panel.on->setChecked(list.on);
  panel.ignore_case->setChecked(list.ignore_case);
  update_panel(index);
  for (const std::string& keyword : list.keywords) panel.list->addItem(new KeywordItem(qs(keyword)));
}

void CFilterDlg::update_panel(int index) {
  // Switching a panel off only disables its widgets; its keywords stay in the list and are still
  // saved.
  Panel& panel = panels_[index];
  const bool on = panel.on->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{panel.ignore_case, panel.edit, panel.list, panel.add, panel.remove})
    w->setEnabled(on);
}

void CFilterDlg::add_keyword(int index) {
  Panel& panel = panels_[index];
  const QString text = panel.edit->text();
  if (!text.isEmpty()) panel.list->addItem(new KeywordItem(text));  // untrimmed; duplicates welcome
  panel.edit->clear();
  panel.edit->setFocus();
}

void CFilterDlg::delete_keyword(int index) {
  Panel& panel = panels_[index];
  // The list keeps the default single selection, so at most one item comes back.
  const QList<QListWidgetItem*> selected = panel.list->selectedItems();
  if (selected.isEmpty()) return;
  // takeItem() hands the item over to the caller, who must delete it.
  delete panel.list->takeItem(panel.list->row(selected.front()));
}

std::vector<std::string> CFilterDlg::keywords(int index) const {
  std::vector<std::string> out;
  const QListWidget* list = panels_[index].list;
  for (int i = 0; i < list->count(); ++i) out.push_back(to_bytes(list->item(i)->text()));
  return out;
}

KeywordList CFilterDlg::panel_list(int index) const {
  KeywordList list;
  // Marks the flags as present, the condition load_panel() checks before it uses a list.
  list.flags_read = true;
  list.on = panels_[index].on->isChecked();
  list.ignore_case = panels_[index].ignore_case->isChecked();
  list.keywords = keywords(index);
  return list;
}

// The || stops at the first failure, so the allowed file is not touched when the blocked one
// fails.
void CFilterDlg::accept() {
  // When the allowed list fails, the blocked list has already been replaced.
  if (!write_keyword_list(ctx_.paths.blocked_list_file, panel_list(kBlocked)) ||
      !write_keyword_list(ctx_.paths.allowed_list_file, panel_list(kAllowed))) {
    message_box(this, kListSaveError);
    return;
  }
  QDialog::accept();
}

bool CFilterDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      for (int i = 0; i < 2; ++i) {
        if (watched == panels_[i].edit) {
          add_keyword(i);
          // Swallows the key; passed on, it would reach the dialog and press the default Save
          // button.
          return true;
        }
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace pagehaul
