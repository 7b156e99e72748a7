#pragma once
// The settings dialog ("设置"): thread count, save mode and root,
// close behaviour, the two default names and the six size limits, and the
// network manners. It edits the settings record through SettingsForm, the same
// road the command line takes; "保存" writes setting.kbv and network.ini,
// "取消" writes nothing. GUI thread only.
#include <QDialog>
#include <array>

#include "settings/settings_form.h"
#include "settings/settings_records.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace pagehaul {

struct Context;
class NetworkBox;

class CSettingDlg : public QDialog {
  Q_OBJECT
 public:
  // Control ids, each control's object name (set_control_id).
  enum Id {
    kSave = 1,  // accepts the dialog
    kCancel = 2,
    kThreadEdit = 1003,
    kSaveRootEdit = 1005,
    kChooseFolder = 1006,
    kThreadSpin = 1020,
    kSaveByKind = 1021,
    kSaveBySite = 1022,
    kPictureMax = 1023,
    kPictureMin = 1024,
    kAudioMax = 1025,
    kAudioMin = 1026,
    kVideoMax = 1027,
    kVideoMin = 1028,
    kLimit = 1030,
    kExitProgram = 1039,
    kMinimiseToTray = 1040,
    kPictureName = 1041,
    kTextName = 1042,
    kKeepSiteLayout = 1043,  // the site's own folders (layout.ini), beside the two save modes
  };
  // Size edits in SettingsForm::Limit order.
  static constexpr std::array<int, 6> kLimitIds = {kPictureMin, kPictureMax, kAudioMin,
                                                   kAudioMax,   kVideoMin,   kVideoMax};

  // Runs load_settings and shows the record.
  explicit CSettingDlg(Context& ctx, QWidget* parent = nullptr);

  int thread_count() const { return thread_count_; }
  // The up and down arrows of the thread count's spin control (kThreadSpin).
  void spin_up();
  void spin_down();
  // "选择": the folder chooser, starting at the save folder edit's folder.
  void choose_folder();
  // The form as the controls show it now.
  SettingsForm form() const;

 public Q_SLOTS:
  // "保存": checks the limits, stores the record, writes setting.kbv, closes.
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void show_form(const SettingsForm& form);
  void show_thread_count();
  void limit_toggled(bool on);
  // With "限制" ticked each size edit must hold what the record can store
  // (0..999 or "不限") and at least one must limit; a message names the first
  // that does not, and nothing is saved.
  bool check_limits();

  Context& ctx_;
  SettingsRecord record_;  // as load_settings gave it; the list flags stay as they were
  int thread_count_ = 7;
  QLineEdit* thread_edit_ = nullptr;
  QToolButton* spin_up_ = nullptr;
  QToolButton* spin_down_ = nullptr;
  QRadioButton* save_by_site_ = nullptr;
  QRadioButton* save_by_kind_ = nullptr;
  QRadioButton* keep_site_layout_ = nullptr;
  bool stored_by_kind_ = false;  // the record's save mode, kept while the site layout is chosen
  QLineEdit* save_root_ = nullptr;
  QRadioButton* to_tray_ = nullptr;
  QRadioButton* exit_program_ = nullptr;
  QLineEdit* picture_name_ = nullptr;
  QLineEdit* text_name_ = nullptr;
  QCheckBox* limit_ = nullptr;
  std::array<QLineEdit*, 6> limits_{};
  NetworkBox* network_ = nullptr;  // network.ini beside the record
};

}  // namespace pagehaul
