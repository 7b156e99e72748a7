#pragma once
// Draws a column's texts whole: a text wider than its cell (row number 1000 in
// the narrow number column) is drawn in a smaller font instead of being cut
// with an ellipsis. GUI thread only.
#include <QStyledItemDelegate>

namespace pagehaul {

class FittedTextDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kSmallestPixels = 8;

  using QStyledItemDelegate::QStyledItemDelegate;
  // The option the cell is drawn with, its font made to fit (public for tests).
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace pagehaul
