#pragma once
// The contact box ("联系方式"): the maker's web address and e-mail
// address as blue, underlined, clickable texts. Modal, GUI thread.
#include <QDialog>
#include <functional>

namespace pagehaul {

class CContactDlg : public QDialog {
  Q_OBJECT
 public:
  // open: hands an address ("http://…/" or "mailto:…") to the default handler.
  explicit CContactDlg(std::function<void(const QString&)> open, QWidget* parent = nullptr);

  // The link areas in client coordinates (taken from controls 1002 and 1003).
  QRect mail_rect() const { return mail_rect_; }
  QRect site_rect() const { return site_rect_; }
  // Edges count as inside.
  static bool in_link(const QRect& area, QPoint point);

 protected:
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void record_link_rects();

  std::function<void(const QString&)> open_;
  QRect mail_rect_, site_rect_;
};

}  // namespace pagehaul
