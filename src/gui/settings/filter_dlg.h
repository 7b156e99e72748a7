#pragma once
// The filter dialog ("过滤列表"): the blocked list (filter.kbv) in the left panel and the allowed list (allow.kbv) in
// the right one, each with its two flags and its sorted keywords. "保存" writes both files through the list writer,
// "取消" writes nothing. GUI thread only.
#include <QDialog>
#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pagehaul {

struct Context;
struct KeywordList;

class CFilterDlg : public QDialog {
  Q_OBJECT
 public:
  enum Id {
    kBlockedList = 1001,
    kAllowedList = 1002,
    kBlockedEdit = 1030,
    kBlockedAdd = 1031,
    kBlockedDelete = 1032,
    kAllowedEdit = 1033,
    kAllowedAdd = 1034,
    kAllowedDelete = 1035,
    kBlockedOn = 1036,
    kBlockedIgnoreCase = 1037,
    kAllowedOn = 1038,
    kAllowedIgnoreCase = 1039,
  };
  enum PanelIndex { kBlocked = 0, kAllowed = 1 };

  // Fills both panels from their files.
  explicit CFilterDlg(Context& ctx, QWidget* parent = nullptr);

  // "添加" of a panel: the edit text takes its sorted place in the list.
  void add_keyword(int panel);
  // "删除" of a panel: the selected keyword goes.
  void delete_keyword(int panel);
  // The keywords of a panel in list order.
  std::vector<std::string> keywords(int panel) const;

 public Q_SLOTS:
  // "保存": both files, blocked list first; on a write error "保存列表出错！" and
  // the dialog stays.
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Panel {
    QCheckBox* on = nullptr;
    QCheckBox* ignore_case = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* add = nullptr;
    QListWidget* list = nullptr;
    QPushButton* remove = nullptr;
  };
  QWidget* build_panel(int panel, const char* caption, const std::array<int, 6>& ids);
  void load_panel(int panel, const std::string& file);
  void update_panel(int panel);
  KeywordList panel_list(int panel) const;

  Context& ctx_;
  std::array<Panel, 2> panels_{};
};

}  // namespace pagehaul
