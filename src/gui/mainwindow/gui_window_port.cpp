/*
 * Carries calls from engine threads over to the dialog on the GUI thread. Each call becomes a
 * closure: post() runs or queues it and returns, while answer() also waits for its result. Queued
 * closures sit in shared_->calls, and every enqueue() sends inbox_ one wake-up, which takes one
 * closure out through run_queued_call(). The mutex in shared_ guards the queue, the closing flag
 * and the replies; timers_ and timer_handler_ are touched on the GUI thread alone and need no
 * lock. begin_shutdown() sets closing for good, empties the queue and releases the waiting
 * callers.
 */
#include "mainwindow/gui_window_port.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "mainwindow/pagehaul_dlg.h"

namespace pagehaul {

// The receiver of the port's wake-ups on the GUI thread.
class GuiPortInbox : public QObject {
  Q_OBJECT
 public:
  explicit GuiPortInbox(std::function<void()> drain) : drain_(std::move(drain)) {}
  Q_INVOKABLE void drain() { drain_(); }

 private:
  std::function<void()> drain_;
};

// Must be constructed on the GUI thread: a QObject belongs to the thread that creates it, and
// inbox_ receives its queued wake-ups there.
GuiWindowPort::GuiWindowPort(CPagehaulDlg& dialog, std::function<void()> power_off,
                             std::function<void(const QUrl&)> open)
    : dialog_(dialog),
      power_off_(std::move(power_off)),
      open_(std::move(open)),
      inbox_(std::make_unique<GuiPortInbox>([this] { run_queued_call(); })) {}

GuiWindowPort::~GuiWindowPort() {
  begin_shutdown();
  for (auto& [id, timer] : timers_) delete timer;
}

// May run more than once: the dialog calls it from done() and from its destructor, and the port's
// own destructor calls it again.
void GuiWindowPort::begin_shutdown() {
  // Declared outside the lock's scope, so the dropped closures and whatever they captured are
  // destroyed after the mutex is released.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
    dropped.swap(shared_->calls);
  }
  shared_->cv.notify_all();
  for (auto& [id, timer] : timers_) timer->stop();
}

bool GuiWindowPort::shutting_down() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->closing;
}

bool GuiWindowPort::on_gui_thread() const { return QThread::currentThread() == dialog_.thread(); }

void GuiWindowPort::enqueue(std::function<void()> fn) {
  shared_->calls.push_back(std::move(fn));
  // By name: the event carries nothing of ours, so nothing crosses the threads
  // outside the mutex.
  QMetaObject::invokeMethod(inbox_.get(), "drain", Qt::QueuedConnection);
}

void GuiWindowPort::run_queued_call() {
  std::function<void()> fn;
  {
    std::lock_guard lock(shared_->mutex);
    // Shutdown begins on this same thread, so the window is whole while fn runs.
    if (shared_->closing || shared_->calls.empty()) return;
    // Taken out under the lock but run after it: a closure made by answer() locks the same
    // non-recursive mutex to store its reply, and would deadlock if the mutex were still held.
    fn = std::move(shared_->calls.front());
    shared_->calls.pop_front();
  }
  fn();
}

template <class R>
R GuiWindowPort::answer(std::function<R()> fn, R fallback) {
  // Waiting here would block the very thread that serves the queue. There is no closing check on
  // this path, so GUI-thread reads still reach the dialog after begin_shutdown(), when its
  // destructor hands the port to save_window_state().
  if (on_gui_thread()) return fn();
  struct Reply {
    bool ready = false;
    R value{};
  };
  auto reply = std::make_shared<Reply>();
  // The waiting caller and the queued closure each share ownership of the mutex, the condition
  // variable and the reply, so neither depends on the other finishing first.
  auto shared = shared_;
  // Held from the closing check through enqueue() until the wait releases it. No call can
  // therefore slip into the queue after shutdown has emptied it, and no reply can be signalled
  // before the caller waits.
  std::unique_lock lock(shared->mutex);
  if (shared->closing) return fallback;
  enqueue([shared, reply, fn = std::move(fn)] {
    R value = fn();
    {
      std::lock_guard lock(shared->mutex);
      reply->value = std::move(value);
      reply->ready = true;
    }
    shared->cv.notify_all();
  });
  shared->cv.wait(lock, [&] { return reply->ready || shared->closing; });
  // A result that arrived before the caller woke wins over the fallback, even if closing is set by
  // then.
  return reply->ready ? reply->value : fallback;
}

void GuiWindowPort::post(std::function<void()> fn) {
  // A call made on the GUI thread runs at once, ahead of calls still queued by other threads; only
  // queued calls keep their order among themselves.
  if (on_gui_thread()) {
    fn();
    return;
  }
  std::lock_guard lock(shared_->mutex);
  if (shared_->closing) return;
  enqueue(std::move(fn));
}

// The prefixes include the colon and ignore case, so "About:blank" stays an address, while
// "/tmp/a.html" or a bare host name is taken as a local path.
QUrl GuiWindowPort::target_url(const std::string& target) {
  const QString text = QString::fromStdString(target);
  static const char* const kSchemes[] = {"http:", "https:", "mailto:", "file:", "about:", "ftp:"};
  for (const char* scheme : kSchemes)
    if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return QUrl(text);
  return QUrl::fromLocalFile(text);
}

std::string GuiWindowPort::address_text() {
  return answer<std::string>([this] { return dialog_.address_text(); }, std::string());
}
// The closures in these setters capture their arguments by value, because the caller may have
// returned before the GUI thread runs them.
void GuiWindowPort::set_address_text(const std::string& text) {
  post([this, text] { dialog_.set_address_text(text); });
}
void GuiWindowPort::focus_address_box() {
  post([this] { dialog_.focus_address_box(); });
}
void GuiWindowPort::set_address_history(const std::vector<std::string>& entries) {
  post([this, entries] { dialog_.set_address_history(entries); });
}
std::array<bool, 6> GuiWindowPort::kind_boxes() {
  return answer<std::array<bool, 6>>([this] { return dialog_.kind_boxes(); }, std::array<bool, 6>{});
}
void GuiWindowPort::set_kind_boxes(const std::array<bool, 6>& ticked) {
  post([this, ticked] { dialog_.set_kind_boxes(ticked); });
}
void GuiWindowPort::set_select_all_box(bool ticked) {
  post([this, ticked] { dialog_.set_select_all_box(ticked); });
}
int GuiWindowPort::depth_index() {
  return answer<int>([this] { return dialog_.depth_index(); }, 0);
}
void GuiWindowPort::set_depth_index(int index) {
  post([this, index] { dialog_.set_depth_index(index); });
}
void GuiWindowPort::append_log(int channel, const std::string& text) {
  post([this, channel, text] { dialog_.append_log(channel, text); });
}
void GuiWindowPort::set_log_text(int channel, const std::string& text) {
  post([this, channel, text] { dialog_.set_log_text(channel, text); });
}
void GuiWindowPort::set_status_text(int part, const std::string& text) {
  post([this, part, text] { dialog_.set_status_text(part, text); });
}
void GuiWindowPort::post_to_window(std::function<void(CPagehaulDlg&)> call) {
  post([this, call = std::move(call)] { call(dialog_); });
}
void GuiWindowPort::set_start_button_text(const std::string& text) {
  post([this, text] { dialog_.set_start_button_text(text); });
}
// The bool carries no information; going through answer() makes the caller wait until the box is
// closed or shutdown begins.
void GuiWindowPort::message_box(const std::string& text) {
  answer<bool>(
      [this, text] {
        dialog_.message_box(text);
        return true;
      },
      false);
}
bool GuiWindowPort::ask_yes_no(const std::string& text) {
  // Nobody can answer once the window closes: that counts as "No".
  return answer<bool>([this, text] { return dialog_.ask_yes_no(text); }, false);
}
WindowRect GuiWindowPort::screen_size() {
  return answer<WindowRect>(
      [] {
        // Without a screen the empty QRect yields a width and height of 0.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect g = screen ? screen->geometry() : QRect();
        return WindowRect{0, 0, g.width(), g.height()};
      },
      WindowRect{});
}
WindowRect GuiWindowPort::main_window_rect() {
  return answer<WindowRect>([this] { return dialog_.main_window_rect(); }, WindowRect{});
}
void GuiWindowPort::set_main_window_rect(const WindowRect& rect) {
  post([this, rect] { dialog_.set_main_window_rect(rect); });
}
WindowRect GuiWindowPort::floating_window_rect() {
  return answer<WindowRect>([this] { return dialog_.floating_window_rect(); }, WindowRect{});
}
void GuiWindowPort::move_floating_window(int left, int top) {
  post([this, left, top] { dialog_.move_floating_window(left, top); });
}
void GuiWindowPort::toggle_floating_window() {
  post([this] { dialog_.toggle_floating_window(); });
}
void GuiWindowPort::set_menu_check(CommandId command, bool checked) {
  post([this, command, checked] { dialog_.set_menu_check(ids::command(command), checked); });
}
void GuiWindowPort::apply_skin(int index) {
  post([this, index] { dialog_.select_skin(index); });
}

void GuiWindowPort::start_timer(TimerId id, int period_ms) {
  post([this, id, period_ms] {
    // On the GUI thread post() does not check closing, so this keeps a late call from restarting a
    // timer that begin_shutdown() has stopped.
    if (shutting_down()) return;
    QTimer*& timer = timers_[id];
    if (!timer) {
      timer = new QTimer();
      // The handler is looked up at each timeout, so replacing it also affects timers that already
      // exist.
      QObject::connect(timer, &QTimer::timeout, [this, id] {
        if (timer_handler_) timer_handler_(id);
      });
    }
    timer->start(period_ms);  // a running timer of the same id starts over
  });
}
void GuiWindowPort::kill_timer(TimerId id) {
  post([this, id] {
    auto it = timers_.find(id);
    // Stopped but kept in the map, so the next start_timer() for this id reuses the object and its
    // connection.
    if (it != timers_.end()) it->second->stop();
  });
}
void GuiWindowPort::set_timer_handler(std::function<void(TimerId id)> handler) {
  post([this, handler = std::move(handler)] { timer_handler_ = handler; });
}

void GuiWindowPort::open_with_default_handler(const std::string& target) {
  post([this, target] {
    if (open_) open_(target_url(target));
  });
}
void GuiWindowPort::power_off() {
  post([this] {
    if (power_off_) power_off_();
  });
}

}  // namespace pagehaul

#include "gui_window_port.moc"
