// The main window's controls as the window port and the core read and write
// them. GUI thread only.
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "floating/suspend_dlg.h"
#include "mainwindow/command_ids.h"
#include "mainwindow/main_menu.h"
#include "mainwindow/main_texts.h"
#include "mainwindow/pagehaul_dlg.h"

#include "floating/suspend_dlg.h"
#include "mainwindow/skins.h"
#include "mainwindow/status_bar.h"
#include "ui/super_button.h"

namespace pagehaul {
namespace {

// Both overloads decode UTF-8, so text from the core and the constants in texts:: must be UTF-8 to
// show correctly; address_text() encodes back to UTF-8.
QString qs(const std::string& text) { return QString::fromStdString(text); }
QString qs(const char* text) { return QString::fromUtf8(text); }

}  // namespace

std::string CPagehaulDlg::address_text() const { return address_box_->currentText().toStdString(); }

void CPagehaulDlg::set_address_text(const std::string& text) { address_box_->setEditText(qs(text)); }

void CPagehaulDlg::focus_address_box() { address_box_->setFocus(); }

// Rebuilding the list disturbs the edit line: clear() empties it and the first item added to an
// empty box becomes current. What the user has typed is therefore saved first and put back last.
void CPagehaulDlg::set_address_history(const std::vector<std::string>& entries) {
  const QString typed = address_box_->currentText();
  address_box_->clear();
  for (const std::string& entry : entries) address_box_->addItem(qs(entry));
  address_box_->setEditText(typed);
}

std::array<bool, 6> CPagehaulDlg::kind_boxes() const {
  std::array<bool, 6> ticked{};
  for (int k = 0; k < 6; ++k) ticked[k] = kinds_[k]->isChecked();
  return ticked;
}

void CPagehaulDlg::set_kind_boxes(const std::array<bool, 6>& ticked) {
  for (int k = 0; k < 6; ++k) kinds_[k]->setChecked(ticked[k]);
}

void CPagehaulDlg::set_select_all_box(bool ticked) { select_all_->setChecked(ticked); }

int CPagehaulDlg::depth_index() const { return depth_box_->currentIndex(); }

// An index outside the list is ignored and the present choice stays; passing -1 on to Qt would
// clear the selection.
void CPagehaulDlg::set_depth_index(int index) {
  if (index >= 0 && index < depth_box_->count()) depth_box_->setCurrentIndex(index);
}

// Channel 0 is the download log; every other value lands in the save log, so no channel yields
// null.
QPlainTextEdit* CPagehaulDlg::pane(int channel) const { return channel == 0 ? download_log_ : save_log_; }

void CPagehaulDlg::append_log(int channel, const std::string& text) {
  QPlainTextEdit* log = pane(channel);
  // Insertion happens at the cursor and replaces a selection, so a user's click or selection in
  // the pane must be dropped first. No line break is added; the text brings its own.
  log->moveCursor(QTextCursor::End);
  log->insertPlainText(qs(text));
  log->ensureCursorVisible();
}

void CPagehaulDlg::set_log_text(int channel, const std::string& text) { pane(channel)->setPlainText(qs(text)); }

void CPagehaulDlg::set_status_text(int part, const std::string& text) {
  if (status_) status_->set_text(part, qs(text));
}

void CPagehaulDlg::set_start_button_text(const std::string& text) { start_button_->setText(qs(text)); }

void CPagehaulDlg::message_box(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, windowTitle(), qs(text), QMessageBox::Ok, this);
  box.button(QMessageBox::Ok)->setText(qs(texts::kButtonOk));
  box.exec();
}

bool CPagehaulDlg::ask_yes_no(const std::string& text) {
  QMessageBox box(QMessageBox::Question, windowTitle(), qs(text), QMessageBox::Yes | QMessageBox::No, this);
  box.button(QMessageBox::Yes)->setText(qs(texts::kButtonYes));
  box.button(QMessageBox::No)->setText(qs(texts::kButtonNo));
  // Esc and the close box count as No, so only a press of Yes gives true.
  return box.exec() == QMessageBox::Yes;
}

WindowRect CPagehaulDlg::main_window_rect() const {
  const QRect frame = frameGeometry();
  return WindowRect{frame.left(), frame.top(), width(), height()};
}

// resize() excludes the frame while move() places it, matching main_window_rect(). With an 816 x
// 639 frame around an 800 x 600 window, storing the frame's size would add 16 and 39 pixels on
// each round trip.
void CPagehaulDlg::set_main_window_rect(const WindowRect& rect) {
  resize(rect.width, rect.height);
  move(rect.left, rect.top);
}

void CPagehaulDlg::set_floating_window(CSuspendDlg* floating) { floating_ = floating; }

WindowRect CPagehaulDlg::floating_window_rect() const {
  // The QPointer turns null when the floating window is destroyed; the last stored rectangle then
  // answers.
  return floating_ ? floating_->window_rect() : floating_last_rect_;
}

void CPagehaulDlg::move_floating_window(int left, int top) {
  if (floating_) floating_->move_to(left, top);
}

void CPagehaulDlg::toggle_floating_window() {
  if (floating_) floating_->ToggleVisible();
  // The tick follows the window-state record, read after the toggle, not the widget itself.
  set_menu_check(ids::Command::kToggleFloating, ctx_.window_state.byte(WindowStateRecord::kFloatingShown) == 1);
}

void CPagehaulDlg::set_menu_check(ids::Command command, bool checked) {
  if (QAction* action = find_command(menu_, command)) action->setChecked(checked);
}

void CPagehaulDlg::select_skin(int index) {
  const int k = clamp_skin(index);
  ctx_.window_state.set_byte(WindowStateRecord::kSkinIndex, static_cast<uint8_t>(k));
  // A default-constructed QColor is invalid, so an unset entry falls back to the free function,
  // qualified because the member skin_colour() hides it.
  tint_with_skin(this, skin_colours_[k].isValid() ? skin_colours_[k] : pagehaul::skin_colour(k));
}

// The stored byte can reach 255, so it is clamped on reading too: 200 gives skin 9.
int CPagehaulDlg::skin() const { return clamp_skin(ctx_.window_state.byte(WindowStateRecord::kSkinIndex)); }

QColor CPagehaulDlg::skin_colour() const { return pagehaul::skin_colour(skin()); }

}  // namespace pagehaul
