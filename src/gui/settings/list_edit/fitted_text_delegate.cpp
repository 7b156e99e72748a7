/*
 * Shrinks the font of a view item one pixel at a time until its text fits the cell, or until
 * kSmallestPixels is reached.
 */
#include "settings/list_edit/fitted_text_delegate.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>

namespace pagehaul {

void FittedTextDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (option->text.isEmpty()) return;
  const QWidget* widget = option->widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  // QFontInfo gives real pixels even for a font set in points, whose own pixelSize() is -1.
  int px = QFontInfo(option->font).pixelSize();
  auto room = [&] { return style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width(); };
  // The style leaves a margin each side of the text within the text rectangle.
  const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
  while (QFontMetrics(option->font).horizontalAdvance(option->text) > room() - margins && px > kSmallestPixels) {
    option->font.setPixelSize(--px);
    // The metrics must follow the font, for whatever measures the option next.
    option->fontMetrics = QFontMetrics(option->font);
  }
}

}  // namespace pagehaul
