#pragma once
// The address list dialog ("网址列表") of batch and timed runs: an editable list
// of addresses, export to and import from CR LF text files, and in timed mode the
// repeat count, the interval and "立即开始". "确定" confirms the list as
// list_form says (the queue file, then the timed values in ctx.timed_run); the
// session controller then drives the run. GUI thread only.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/list_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pagehaul {

struct Context;
class CListCtrlEdit;
class CSuperListCtrl;

using ListDialogMode = ListKind;

class CListDlg : public QDialog {
  Q_OBJECT
 public:
  enum Id {
    kOk = 1,
    kCancel = 2,
    kList = 1000,
    kRepeatCount = 1020,
    kDays = 1021,
    kHours = 1022,
    kMinutes = 1023,
    kSeconds = 1024,
    kStartNow = 1026,
    kExport = 1029,
    kImport = 1030,
    kDeleteCommand = 1034,
  };
  static constexpr int kNumberWidth = 42;
  static constexpr int kAddressWidth = 518;
  static constexpr int kImportLineMax = 2000;  // a line must end within this many bytes

  CListDlg(Context& ctx, ListDialogMode mode, QWidget* parent = nullptr);
  ~CListDlg() override;

  CSuperListCtrl* list() const { return list_; }
  CListCtrlEdit* editor() const { return editor_; }
  ListDialogMode mode() const { return mode_; }
  // The addresses of the rows, placeholder rows included, in row order.
  std::vector<std::string> row_addresses() const;

  // "导出" and "导入", with their file dialogs.
  void export_list();
  void import_list();
  // Writes the rows that are no placeholders, each followed by CR LF.
  bool export_to(const QString& path) const;
  // Replaces the rows by the lines of the file; false when it cannot be read.
  bool import_from(const QString& path);
  // "删除" and the Delete key: the first selected row goes, the rows behind it
  // are renumbered.
  void delete_selected_row();

 public Q_SLOTS:
  // "确定": the list confirmed as list_form says; a refusal is shown and the
  // dialog stays open.
  void accept() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void show_menu(const QPoint& at);
  bool list_empty() const;
  ListForm form() const;
  // Where 导出 and 导入 open: the folder chosen last in this run, else the
  // home folder, with the list's default name.
  QString list_file_path() const;
  void remember_folder(const QString& chosen_file);

  Context& ctx_;
  ListDialogMode mode_;
  CSuperListCtrl* list_ = nullptr;
  CListCtrlEdit* editor_ = nullptr;
  QLineEdit* repeat_ = nullptr;
  QLineEdit* days_ = nullptr;
  QLineEdit* hours_ = nullptr;
  QLineEdit* minutes_ = nullptr;
  QLineEdit* seconds_ = nullptr;
  QCheckBox* start_now_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace pagehaul
