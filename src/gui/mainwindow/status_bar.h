#pragma once
// The main window's status bar: parts whose right edges lie at fixed pixel
// positions, the last one reaching the bar's right edge. GUI thread only.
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
  // The rectangle of a part in the bar's coordinates.
  QRect part_rect(int part) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<int> rights_;
  QStringList texts_;
};

}  // namespace pagehaul
