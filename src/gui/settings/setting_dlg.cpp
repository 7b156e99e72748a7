#include "settings/setting_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <optional>

#include "control/context.h"
#include "settings/dialog_support.h"
#include "settings/network_box.h"
#include "settings/network_settings.h"
#include "settings/program_paths.h"
#include "settings/save_layout.h"
#include "settings/settings_store.h"
#include "settings/settings_texts.h"

namespace pagehaul {

namespace {

namespace t = settings_texts;

constexpr int kThreadMin = 1;
constexpr int kThreadMax = 7;
constexpr int32_t kLimitLargest = 999;  // what the record's size fields hold
constexpr int kSaveRootBytes = 259;     // the folder chooser's initial folder

QString limit_text(int32_t value) {
  return value >= 1 && value <= kLimitLargest ? QString::number(value) : qs(kNoLimitText);
}

// A size edit takes digits, or "不限" (what the dialog writes into it), and
// nothing else. A number too large for the record can be typed whole, so that
// "保存" can say so instead of the edit cutting it short.
class SizeLimitValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    const QString no_limit = qs(kNoLimitText);
    if (input.isEmpty()) return Intermediate;
    if (input == no_limit) return Acceptable;
    if (no_limit.startsWith(input)) return Intermediate;
    for (QChar c : input)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
    return Acceptable;
  }
};

// The value an edit stands for: 0 for "不限" or nothing, else its number;
// nullopt when the record cannot hold it.
std::optional<int32_t> typed_limit(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed == qs(kNoLimitText)) return 0;
  bool ok = false;
  const qlonglong value = trimmed.toLongLong(&ok);
  if (!ok || value < 0 || value > kLimitLargest) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

CSettingDlg::CSettingDlg(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setWindowTitle(qs(t::kSettingCaption));
  if (parent) setWindowIcon(parent->window()->windowIcon());
  use_dialog_face(this);
  build();
  // The record is read into a context of its own: a session's start sequence may
  // be loading the shared one on its driver thread right now.
  {
    Context reader(ctx_.paths);
    load_settings(reader);
    record_ = reader.settings_record;
  }
  if (!ctx_.session.running.load()) ctx_.settings_record = record_;
  show_form(form_from_record(record_));
  network_->show_options(load_network_settings(ctx_.paths.data_folder));
}

void CSettingDlg::build() {
  auto* root = new QVBoxLayout(this);

  // Thread count: a one-digit edit that cannot be typed into, and its arrows.
  auto* speed = new QHBoxLayout;
  speed->addWidget(new QLabel(qs(t::kSpeedLabel)));
  thread_edit_ = new QLineEdit;
  thread_edit_->setReadOnly(true);
  thread_edit_->setFixedWidth(28);
  thread_edit_->setAlignment(Qt::AlignCenter);
  set_control_id(thread_edit_, kThreadEdit);
  speed->addWidget(thread_edit_);
  auto* arrows = new QWidget;
  set_control_id(arrows, kThreadSpin);
  auto* arrow_box = new QVBoxLayout(arrows);
  arrow_box->setContentsMargins(0, 0, 0, 0);
  arrow_box->setSpacing(0);
  spin_up_ = new QToolButton;
  spin_up_->setArrowType(Qt::UpArrow);
  spin_down_ = new QToolButton;
  spin_down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {spin_up_, spin_down_}) {
    b->setFixedSize(16, 11);
    b->setFocusPolicy(Qt::NoFocus);
    arrow_box->addWidget(b);
  }
  connect(spin_up_, &QToolButton::clicked, this, &CSettingDlg::spin_up);
  connect(spin_down_, &QToolButton::clicked, this, &CSettingDlg::spin_down);
  speed->addWidget(arrows);
  speed->addWidget(new QLabel(qs(t::kSpeedHint)));
  speed->addStretch();
  root->addLayout(speed);

  // Save mode and save folder.
  save_by_site_ = new QRadioButton(qs(t::kSaveBySite));
  set_control_id(save_by_site_, kSaveBySite);
  save_by_kind_ = new QRadioButton(qs(t::kSaveByKind));
  set_control_id(save_by_kind_, kSaveByKind);
  keep_site_layout_ = new QRadioButton(qs(t::kKeepSiteLayout));
  keep_site_layout_->setToolTip(qs(t::kKeepSiteLayoutTip));
  set_control_id(keep_site_layout_, kKeepSiteLayout);
  auto* mode_group = new QButtonGroup(this);
  mode_group->addButton(save_by_site_);
  mode_group->addButton(save_by_kind_);
  mode_group->addButton(keep_site_layout_);
  root->addWidget(save_by_site_);
  root->addWidget(save_by_kind_);
  root->addWidget(keep_site_layout_);
  root->addWidget(new QLabel(qs(t::kSaveToLabel)));
  auto* folder = new QHBoxLayout;
  save_root_ = new QLineEdit;
  save_root_->setReadOnly(true);
  save_root_->setMinimumWidth(300);
  set_control_id(save_root_, kSaveRootEdit);
  auto* choose = new QPushButton(qs(t::kChoose));
  choose->setAutoDefault(false);
  set_control_id(choose, kChooseFolder);
  connect(choose, &QPushButton::clicked, this, &CSettingDlg::choose_folder);
  folder->addWidget(save_root_, 1);
  folder->addWidget(choose);
  root->addLayout(folder);

  // Close behaviour and default names, side by side.
  auto* middle = new QHBoxLayout;
  auto* on_close = new QGroupBox(qs(t::kOnCloseGroup));
  auto* close_box = new QVBoxLayout(on_close);
  to_tray_ = new QRadioButton(qs(t::kMinimiseToTray));
  set_control_id(to_tray_, kMinimiseToTray);
  exit_program_ = new QRadioButton(qs(t::kExitProgram));
  set_control_id(exit_program_, kExitProgram);
  close_box->addWidget(to_tray_);
  close_box->addWidget(exit_program_);
  auto* close_group = new QButtonGroup(this);
  close_group->addButton(to_tray_);
  close_group->addButton(exit_program_);
  middle->addWidget(on_close);

  auto* names = new QGroupBox(qs(t::kDefaultNamesGroup));
  auto* names_grid = new QGridLayout(names);
  picture_name_ = new QLineEdit;
  set_control_id(picture_name_, kPictureName);
  text_name_ = new QLineEdit;
  set_control_id(text_name_, kTextName);
  names_grid->addWidget(new QLabel(qs(t::kPictureLabel)), 0, 0);
  names_grid->addWidget(picture_name_, 0, 1);
  names_grid->addWidget(new QLabel(qs(t::kTextLabel)), 1, 0);
  names_grid->addWidget(text_name_, 1, 1);
  middle->addWidget(names, 1);
  root->addLayout(middle);

  // The six size limits.
  auto* sizes = new QGroupBox(qs(t::kFileSizeGroup));
  auto* grid = new QGridLayout(sizes);
  limit_ = new QCheckBox(qs(t::kLimit));
  set_control_id(limit_, kLimit);
  connect(limit_, &QCheckBox::clicked, this, &CSettingDlg::limit_toggled);
  grid->addWidget(limit_, 0, 0);
  const char* row_names[3] = {t::kPictureSize, t::kAudioSize, t::kVideoSize};
  const char* units[3] = {t::kKb, t::kMb, t::kMb};
  auto* sizes_only = new SizeLimitValidator(this);
  for (int row = 0; row < 3; ++row) {
    grid->addWidget(new QLabel(qs(row_names[row])), row + 1, 0);
    for (int side = 0; side < 2; ++side) {  // minimum, then maximum
      const int index = row * 2 + side;
      auto* edit = new QLineEdit;
      edit->setValidator(sizes_only);
      edit->setFixedWidth(48);
      edit->installEventFilter(this);
      set_control_id(edit, kLimitIds[index]);
      limits_[index] = edit;
      grid->addWidget(new QLabel(qs(side == 0 ? t::kMinimum : t::kMaximum)), row + 1, 1 + side * 3);
      grid->addWidget(edit, row + 1, 2 + side * 3);
      grid->addWidget(new QLabel(qs(units[row])), row + 1, 3 + side * 3);
    }
  }
  grid->setColumnStretch(7, 1);
  root->addWidget(sizes);

  network_ = new NetworkBox;
  root->addWidget(network_);

  auto* buttons = new QDialogButtonBox;
  auto* save = buttons->addButton(qs(t::kSave), QDialogButtonBox::AcceptRole);
  set_control_id(save, kSave);
  auto* cancel = buttons->addButton(qs(t::kCancel), QDialogButtonBox::RejectRole);
  set_control_id(cancel, kCancel);
  save->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSettingDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSettingDlg::reject);
  root->addWidget(buttons);
}

void CSettingDlg::show_form(const SettingsForm& form) {
  stored_by_kind_ = form.save_by_kind;
  // The layout lives in layout.ini: the record keeps its save mode byte as it was.
  if (load_save_layout(ctx_.paths.data_folder) == SaveLayout::kSite)
    keep_site_layout_->setChecked(true);
  else
    (form.save_by_kind ? save_by_kind_ : save_by_site_)->setChecked(true);
  (form.close_to_tray ? to_tray_ : exit_program_)->setChecked(true);
  thread_count_ = form.thread_count;
  show_thread_count();
  picture_name_->setText(qs(form.picture_name));
  text_name_->setText(qs(form.text_name));
  // The folder in use: a record without a save root (or with a damaged one)
  // saves into the default, and the field says which that is.
  const bool usable_root = !form.save_root.empty() && form.save_root.front() == '/';
  save_root_->setText(qs(usable_root ? form.save_root : default_save_root(ctx_.paths.program_folder)));
  limit_->setChecked(form.limits_on);
  for (std::size_t i = 0; i < limits_.size(); ++i) {
    limits_[i]->setReadOnly(!form.limits_on);
    limits_[i]->setText(form.limits_on ? limit_text(form.limits[i]) : qs(kNoLimitText));
  }
}

void CSettingDlg::show_thread_count() { thread_edit_->setText(QString::number(thread_count_)); }

void CSettingDlg::spin_up() {
  if (thread_count_ < kThreadMax) ++thread_count_;
  show_thread_count();
}

void CSettingDlg::spin_down() {
  if (thread_count_ > kThreadMin) --thread_count_;
  show_thread_count();
}

void CSettingDlg::limit_toggled(bool on) {
  for (QLineEdit* edit : limits_) {
    edit->setReadOnly(!on);
    if (!on) edit->setText(qs(kNoLimitText));
  }
}

void CSettingDlg::choose_folder() {
  QString initial = save_root_->text();
  QByteArray bytes = initial.toUtf8();
  if (bytes.size() > kSaveRootBytes) initial = QString::fromUtf8(bytes.left(kSaveRootBytes));
  QFileDialog chooser(this, qs(t::kChooseFolderTitle), initial);
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly, true);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  if (chooser.exec() != QDialog::Accepted) return;
  const QStringList chosen = chooser.selectedFiles();
  // Only a folder of the file system can be a save root.
  if (chosen.isEmpty() || chosen.front().isEmpty() || !QFileInfo(chosen.front()).isDir()) return;
  save_root_->setText(chosen.front());
}

SettingsForm CSettingDlg::form() const {
  SettingsForm form;
  form.save_by_kind = keep_site_layout_->isChecked() ? stored_by_kind_ : save_by_kind_->isChecked();
  form.thread_count = thread_count_;
  form.close_to_tray = to_tray_->isChecked();
  form.limits_on = limit_->isChecked();
  for (std::size_t i = 0; i < limits_.size(); ++i) form.limits[i] = parse_limit_text(to_bytes(limits_[i]->text()));
  form.picture_name = to_bytes(picture_name_->text());
  form.text_name = to_bytes(text_name_->text());
  form.save_root = to_bytes(save_root_->text());
  return form;
}

bool CSettingDlg::check_limits() {
  if (!limit_->isChecked()) return true;
  static constexpr const char* kFieldNames[6] = {t::kPictureSize, t::kPictureSize, t::kAudioSize,
                                                 t::kAudioSize,   t::kVideoSize,   t::kVideoSize};
  bool any = false;
  for (std::size_t i = 0; i < limits_.size(); ++i) {
    const std::optional<int32_t> value = typed_limit(limits_[i]->text());
    if (!value) {
      const QString field = qs(kFieldNames[i]) + qs(i % 2 == 0 ? t::kMinimum : t::kMaximum);
      message_box(this, qs(t::kSizeOutOfRange).arg(field).toUtf8().constData());
      limits_[i]->setFocus();
      limits_[i]->selectAll();
      return false;
    }
    any = any || *value > 0;
  }
  if (!any) {
    // Stored, "限制" with no size would read back as no limit and the tick gone.
    message_box(this, t::kLimitWithoutSizes);
    return false;
  }
  return true;
}

void CSettingDlg::accept() {
  if (!check_limits()) return;
  const SettingsForm values = form();
  if (const auto refusal = validate_form(values)) {
    message_box(this, refusal->c_str());
    return;
  }
  NetworkOptions network = load_network_settings(ctx_.paths.data_folder);
  if (QString message; !network_->read_options(network, message)) {
    message_box(this, message.toUtf8().constData());
    return;
  }
  store_network_settings(ctx_.paths.data_folder, network);
  store_save_layout(ctx_.paths.data_folder, keep_site_layout_->isChecked() ? SaveLayout::kSite : SaveLayout::kKinds);
  store_form(values, record_);
  // The names take effect at once; while a session runs its threads read them, so
  // they then wait for the next page start, which applies the saved record anyway.
  if (!ctx_.session.running.load()) {
    ctx_.settings_record = record_;
    ctx_.engine.settings.picture_default_name.set(record_.text(SettingsRecord::kPictureDefaultName));
    ctx_.engine.settings.text_default_name.set(record_.text(SettingsRecord::kTextDefaultName));
  }
  save_settings(ctx_, record_);
  QDialog::accept();
}

bool CSettingDlg::eventFilter(QObject* watched, QEvent* event) {
  // A size edit that takes the focus has all its text selected; after the click
  // that gave the focus has placed the caret.
  if (event->type() == QEvent::FocusIn) {
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace pagehaul
