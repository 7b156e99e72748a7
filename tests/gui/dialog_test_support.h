#pragma once
// Helpers of the dialog tests: answering the real modal boxes and file dialogs a
// dialog opens, and sending mouse events to a list the way a user's hand does.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>

namespace pagehaul::test {

// Answers the modal windows that open while it lives, one action each, in order.
// Every text of a message box it answered is kept.
class ModalAnswers {
 public:
  using Action = std::function<void(QWidget*)>;

  explicit ModalAnswers(std::deque<Action> actions) : actions_(std::move(actions)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(5);
  }

  const std::deque<std::string>& texts() const { return texts_; }
  std::size_t answered() const { return answered_; }

  // Clicks the message box button with this role.
  static Action press(QMessageBox::StandardButton button) {
    return [button](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box) box->button(button)->click();
    };
  }
  // Picks a path in a file dialog and confirms it.
  static Action pick(const QString& path) {
    return [path](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog) return;
      dialog->selectFile(path);
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which checks the choice
    };
  }
  static Action dismiss() {
    return [](QWidget* w) {
      if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    };
  }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || actions_.empty() || modal->property("answered").toBool()) return;
    modal->setProperty("answered", true);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) texts_.push_back(box->text().toStdString());
    Action act = std::move(actions_.front());
    actions_.pop_front();
    ++answered_;
    act(modal);
  }

  std::deque<Action> actions_;
  std::deque<std::string> texts_;
  std::size_t answered_ = 0;
  QTimer timer_;
};

inline void send_mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

}  // namespace pagehaul::test
