/*
 * Builds the fixed-size about box entirely in its constructor and supplies the grey look that the
 * contact box uses as well. Positions are given in dialog units and converted by dlu_size and
 * dlu_rect. Every label and button has the dialog as parent, so Qt deletes them with it.
 */
#include "ui/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "mainwindow/command_ids.h"
#include "mainwindow/dialog_units.h"
#include "ui/pictures.h"

namespace pagehaul {

// Child widgets inherit palette and font from the dialog, so one call also covers labels and
// buttons created after it.
void paint_boxes_grey(QWidget* dialog) {
  const QColor grey(212, 208, 200);
  QPalette pal = dialog->palette();
  for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base}) pal.setColor(role, grey);
  pal.setColor(QPalette::WindowText, Qt::black);
  pal.setColor(QPalette::ButtonText, Qt::black);
  dialog->setPalette(pal);
  dialog->setAutoFillBackground(true);
  QFont font = dialog->font();
  font.setPointSize(9);
  dialog->setFont(font);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("关于蓝莓枝软件"));
  setFixedSize(dlu_size(313, 95));
  paint_boxes_grey(this);
  setWindowIcon(program_icon());

  auto* picture = new QLabel(this);
  picture->setPixmap(QPixmap::fromImage(load_bitmap(ids::kBitmapComputer)));
  picture->setGeometry(dlu_rect(14, 14, 39, 30));

  auto* version = new QLabel(QString::fromUtf8("当前版本: 3.4\n\n\n   "), this);
  version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  version->setGeometry(dlu_rect(70, 16, 160, 60));

  auto* close = new QPushButton(QString::fromUtf8("关闭"), this);
  close->setObjectName(QStringLiteral("1"));
  // Lets Enter close the box.
  close->setDefault(true);
  close->setGeometry(dlu_rect(247, 70, 56, 16));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace pagehaul
