#pragma once
// A toolbar whose normal, hot and disabled images come from 24-bit strips with a
// colour key, and the program's six-button command toolbar built on it.
// GUI thread only.
#include <QPixmap>
#include <QToolBar>
#include <vector>

namespace pagehaul {

class CTrueColorToolBar : public QToolBar {
  Q_OBJECT
 public:
  // gripper: the main window's and the browser's toolbars show one, the strip's not.
  explicit CTrueColorToolBar(bool gripper, QWidget* parent = nullptr);

  // Builds one image list from each strip bitmap and hands it to the toolbar as its
  // normal, hot and disabled list; an id of 0 for hot or disabled is skipped.
  // Answers false at the first list that cannot be built (those before it stay).
  bool LoadTrueColorImages(int image_width, int normal_bitmap, int hot_bitmap, int disabled_bitmap);

  // Cuts a strip into images of image_width x strip height. The colour key is the
  // first pixel of the bitmap's pixel data, which for the bottom-up bitmaps of the
  // program is the bottom-left pixel; every pixel of that colour becomes transparent.
  // Empty when the strip cannot hold one image.
  static std::vector<QPixmap> build_image_list(const QImage& strip, int image_width);

  // Adds a button for command with its text and image number (into the lists).
  QAction* add_command(int command, const QString& text, int image);
  // Sets the button size of every button, present and future.
  void set_button_size(QSize size);

 Q_SIGNALS:
  // A button was pressed; the owner window runs the command.
  void command(int id);

 private:
  void refresh_icon(QAction* action);

  std::vector<QPixmap> normal_, hot_, disabled_;
  QSize button_size_{69, 69};
};

// Creates the command toolbar from the strips ids::kBitmapToolbarNormal and
// ids::kBitmapToolbarHot: six 69 x 69 buttons with 48 x 48
// images ("开始", "停止", "批量下载", "定时下载", "在线浏览", "查看结果").
CTrueColorToolBar* create_command_toolbar(bool gripper, QWidget* parent);

}  // namespace pagehaul
