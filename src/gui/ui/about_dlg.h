#pragma once
// The about box ("关于蓝莓枝软件"): the computer picture, the version and a
// "关闭" button on a flat grey background. Modal, GUI thread.
#include <QDialog>

namespace pagehaul {

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

// The flat grey of the about and contact boxes: RGB(212, 208, 200).
void paint_boxes_grey(QWidget* dialog);

}  // namespace pagehaul
