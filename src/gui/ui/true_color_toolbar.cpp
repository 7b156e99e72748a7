/*
 * Turns colour-keyed picture strips into toolbar icons and reports button presses as command
 * numbers. A strip is cut into one pixmap list per state; each action keeps its image number as
 * its data, and refresh_icon uses that number to assemble an icon from the lists loaded so far.
 * Loading and adding buttons can therefore come in either order. The factory at the end loads the
 * strips and sizes first, then adds the program's six buttons.
 */
#include "ui/true_color_toolbar.h"

#include <QBitmap>
#include <QPainter>
#include <QToolButton>

#include "mainwindow/command_ids.h"
#include "mainwindow/main_texts.h"
#include "ui/pictures.h"

namespace pagehaul {
namespace {

constexpr int kImageSize = 48;
constexpr int kButtonSize = 69;
constexpr int kBorderLeft = 4;
constexpr int kBorderTop = 4;

// The two raised ridges at the left end of a toolbar that can be grabbed.
class Gripper : public QWidget {
 public:
  explicit Gripper(QWidget* parent) : QWidget(parent) { setFixedWidth(8); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor light = palette().color(QPalette::Window).lighter(140);
    const QColor dark = palette().color(QPalette::Window).darker(150);
    // Each ridge is a light column with a dark one to its right, at x = 1 and 2 and again at 4 and
    // 5, within the fixed width of 8.
    for (int x : {1, 4}) {
      p.setPen(light);
      p.drawLine(x, 3, x, height() - 4);
      p.setPen(dark);
      p.drawLine(x + 1, 3, x + 1, height() - 4);
    }
  }
};

}  // namespace

CTrueColorToolBar::CTrueColorToolBar(bool gripper, QWidget* parent) : QToolBar(parent) {
  setObjectName(QStringLiteral("59392"));  // the platform's standard toolbar id
  setMovable(false);
  setFloatable(false);
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setContentsMargins(kBorderLeft, kBorderTop, 0, 0);
  if (gripper) addWidget(new Gripper(this));
}

std::vector<QPixmap> CTrueColorToolBar::build_image_list(const QImage& strip, int image_width) {
  std::vector<QPixmap> list;
  if (strip.isNull() || image_width <= 0 || strip.width() < image_width) return list;
  // Going through RGB32 drops any alpha of the source, so the pixels start opaque and transparency
  // comes from the key alone.
  const QImage rgb = strip.convertToFormat(QImage::Format_RGB32);
  const QRgb key = rgb.pixel(0, rgb.height() - 1);
  QImage keyed = rgb.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < keyed.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
    for (int x = 0; x < keyed.width(); ++x)
      if ((line[x] & 0xffffff) == (key & 0xffffff)) line[x] = 0;
  }
  // Integer division drops a partial image at the right end: 288 / 48 gives 6, and so would a
  // strip 300 wide.
  const int count = strip.width() / image_width;
  list.reserve(count);
  for (int i = 0; i < count; ++i)
    list.push_back(QPixmap::fromImage(keyed.copy(i * image_width, 0, image_width, keyed.height())));
  return list;
}

bool CTrueColorToolBar::LoadTrueColorImages(int image_width, int normal_bitmap, int hot_bitmap, int disabled_bitmap) {
  struct Slot {
    int bitmap;
    std::vector<QPixmap>* list;
  };
  for (const Slot& slot : {Slot{normal_bitmap, &normal_}, Slot{hot_bitmap, &hot_}, Slot{disabled_bitmap, &disabled_}}) {
    // The normal list is not optional, so its id is looked up even when it is 0.
    if (slot.bitmap == 0 && slot.list != &normal_) continue;
    std::vector<QPixmap> list = build_image_list(load_bitmap(slot.bitmap), image_width);
    if (list.empty()) return false;
    *slot.list = std::move(list);
    // Buttons added before this call get their new pictures here, after each list, so they keep
    // those of the earlier lists if a later one fails.
    for (QAction* a : actions()) refresh_icon(a);
  }
  return true;
}

QAction* CTrueColorToolBar::add_command(int command, const QString& text, int image) {
  QAction* action = addAction(text);
  action->setObjectName(QString::number(command));
  action->setData(image);
  action->setToolTip(text);
  refresh_icon(action);
  // addAction has already created the button, so it can be given the current size here;
  // set_button_size reaches it later through the same look-up.
  if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) {
    button->setObjectName(QString::number(command));
    button->setFixedSize(button_size_);
    button->setAutoRaise(true);
  }
  // The captured number hides the signal of the same name, so the signal needs this-> in front.
  connect(action, &QAction::triggered, this, [this, command] { Q_EMIT this->command(command); });
  return action;
}

void CTrueColorToolBar::set_button_size(QSize size) {
  button_size_ = size;
  // A gripper is also among the actions, but its widget is no QToolButton, so the cast gives null
  // and its width stays.
  for (QAction* a : actions())
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(a))) button->setFixedSize(size);
}

// The gripper's action carries no number, so ok is false and it is passed over. The icon is built
// anew each time, since addPixmap adds to what an icon already holds.
void CTrueColorToolBar::refresh_icon(QAction* action) {
  bool ok = false;
  const int image = action->data().toInt(&ok);
  if (!ok || image < 0) return;
  QIcon icon;
  auto add = [&](const std::vector<QPixmap>& list, QIcon::Mode mode) {
    if (static_cast<std::size_t>(image) < list.size()) icon.addPixmap(list[image], mode);
  };
  add(normal_, QIcon::Normal);
  add(hot_, QIcon::Active);
  add(disabled_, QIcon::Disabled);
  action->setIcon(icon);
}

CTrueColorToolBar* create_command_toolbar(bool gripper, QWidget* parent) {
  auto* bar = new CTrueColorToolBar(gripper, parent);
  bar->LoadTrueColorImages(kImageSize, ids::kBitmapToolbarNormal, ids::kBitmapToolbarHot, ids::kBitmapToolbarHot);
  bar->set_button_size(QSize(kButtonSize, kButtonSize));
  bar->setIconSize(QSize(kImageSize, kImageSize));
  struct Button {
    ids::Command command;
    const char* text;
    int image;
  };
  // Listed in button order, while the last number is the position in the strip: the second button,
  // stop, takes image 4.
  static constexpr Button kButtons[] = {
      {ids::Command::kStart, texts::kStart, 0},         {ids::Command::kStop, texts::kStop, 4},
      {ids::Command::kBatch, texts::kBatchDownload, 2}, {ids::Command::kTimed, texts::kTimedDownload, 5},
      {ids::Command::kBrowse, texts::kBrowseOnline, 3}, {ids::Command::kViewResult, texts::kViewResult, 1},
  };
  for (const Button& b : kButtons) bar->add_command(ids::number(b.command), QString::fromUtf8(b.text), b.image);
  return bar;
}

}  // namespace pagehaul
