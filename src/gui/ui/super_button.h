#pragma once
// An owner-drawn push button: a vertical white-to-grey-blue gradient inside a
// rounded black border, an orange frame and enlarged text while the pointer rests
// on it. GUI thread only.
#include <QPushButton>

namespace pagehaul {

class CSuperButton : public QPushButton {
  Q_OBJECT
 public:
  static constexpr int kStyleSmall = 1;
  static constexpr int kStyleLarge = 2;

  explicit CSuperButton(const QString& text, QWidget* parent = nullptr);

  void SetTextStyle(int style) {
    text_style_ = style;
    update();
  }
  int text_style() const { return text_style_; }
  bool hovering() const { return hover_; }
  // Point size of the caption as it is drawn now.
  int text_point_size() const;

  // Colour k (0..63) of the gradient for the hover and emphasised states.
  static QColor gradient_colour(int k, bool hover, bool emphasised);
  // Colour index of row r of an inner rectangle h pixels high.
  static int gradient_row_index(int r, int h) { return h > 0 ? 63 * r / h : 0; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  int text_style_ = kStyleLarge;
  bool hover_ = false;
  bool emphasised_ = false;
};

}  // namespace pagehaul
