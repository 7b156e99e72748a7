#pragma once
// The main window's status bar: parts whose right edges lie at fixed pixel
// positions, the last one reaching the bar's right edge. GUI thread only.
#include <QFont>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace pagehaul {

class StatusBar : public QWidget {
  Q_OBJECT
 public:
  explicit StatusBar(QWidget* parent = nullptr);

  // Right edges of the parts in pixels; -1 means the bar's right edge.
  void set_parts(const std::vector<int>& right_edges);
  void set_text(int part, const QString& text);
  QString text(int part) const;
  int part_count() const { return static_cast<int>(rights_.size()); }
  // The rectangle of a part in the bar's coordinates, and the area its text is
  // drawn in.
  QRect part_rect(int part) const;
  QRect text_rect(int part) const;
  // The font a part's text is drawn in: the bar's own, made smaller when the
  // text would not fit its part otherwise.
  QFont part_font(int part) const;
  static constexpr int kSmallestTextPixels = 8;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<int> rights_;
  QStringList texts_;
};

}  // namespace pagehaul
