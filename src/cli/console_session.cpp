#include "console_session.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "context.h"
#include "control/download_queue.h"
#include "control/headless_window_port.h"
#include "control/session_controller.h"
#include "settings/settings_store.h"

namespace pagehaul::cli {

namespace {

// Prints whole lines with a label, one writer at a time; "\r\n" becomes "\n".
class Console {
 public:
  void print(const char* label, const std::string& text) {
    std::lock_guard lock(mutex_);
    std::string line;
    for (char c : text) {
      if (c == '\r') continue;
      if (c == '\n') {
        flush_line(label, line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) flush_line(label, line);
    std::cout.flush();
  }

 private:
  // Blank lines separate pages in the window's panes; on a terminal the labels do.
  void flush_line(const char* label, const std::string& line) {
    if (!line.empty()) std::cout << label << line << '\n';
  }
  std::mutex mutex_;
};

// Events for the main thread, which stands in for the window's UI thread.
class EventQueue {
 public:
  enum Kind { kSessionEnd, kTimer, kInterrupt };
  struct Event {
    Kind kind;
    int id = 0;
  };
  void push(Event e) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
    }
    cv_.notify_one();
  }
  Event pop() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !events_.empty(); });
    Event e = events_.front();
    events_.pop_front();
    return e;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Event> events_;
};

bool ask_on_terminal(Console& console, const std::string& question) {
  console.print("问题 | ", question + " [y/N]");
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

std::vector<std::string> read_batch_file(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::vector<std::string> addresses;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) addresses.push_back(line);
  }
  return addresses;
}

}  // namespace

int run_session(Context& ctx, const Options& options) {
  Console console;
  EventQueue events;
  HeadlessWindowPort port;

  // Ctrl-C is taken by a thread of its own through sigwait; every other thread
  // (started below) inherits the blocked mask.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigaddset(&interrupt, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
  std::atomic<bool> finishing{false};
  std::thread signal_thread([&] {
    for (;;) {
      int sig = 0;
      if (sigwait(&interrupt, &sig) != 0) continue;
      if (finishing.load()) return;  // woken by us to end
      events.push({EventQueue::kInterrupt});
    }
  });

  port.set_log_callback([&](int channel, const std::string& text) {
    console.print(channel == 0 ? "下载 | " : "保存 | ", text);
  });
  port.set_message_callback([&](const std::string& text) { console.print("提示 | ", text); });
  port.set_status_callback([&](int, const std::string& text) {
    if (!text.empty()) console.print("状态 | ", text);
  });
  const bool interactive = ::isatty(STDIN_FILENO);
  port.set_ask_callback([&](const std::string& question) {
    if (options.yes) {
      console.print("问题 | ", question + " [是]");
      return true;
    }
    if (interactive) return ask_on_terminal(console, question);
    console.print("问题 | ", question + " [否]");
    return false;
  });
  port.set_timer_handler([&](int id) { events.push({EventQueue::kTimer, id}); });

  SessionController controller(ctx, port);
  controller.set_session_end_handler([&] { events.push({EventQueue::kSessionEnd}); });

  load_settings(ctx);
  port.set_kind_boxes(options.kinds);
  port.set_depth_index(options.depth);

  int status = 0;
  bool session_started = false;
  if (options.mode == Options::Mode::kBatch) {
    bool ok = false;
    const auto addresses = read_batch_file(options.batch_file, ok);
    if (!ok) {
      std::cerr << "pagehaul-cli: cannot read " << options.batch_file << "\n";
      status = 2;
    } else if (addresses.empty()) {
      std::cerr << "pagehaul-cli: " << options.batch_file << " holds no address\n";
      status = 2;
    } else if (!queue_write_list(ctx, addresses)) {
      std::cerr << "pagehaul-cli: cannot write the download queue " << ctx.paths.queue_file << "\n";
      status = 1;
    } else {
      ctx.timed_run.repeat_count = -1;
      controller.batch_confirmed();
      session_started = true;
    }
  } else {
    port.set_address_text(options.address);
    controller.start_command();
    session_started = controller.running();
    if (!session_started) {
      status = 1;
      // The refusal replaced the download pane's text instead of appending to it.
      if (port.pane_text(kDownloadLog) == kUnsupportedAddress) console.print("提示 | ", kUnsupportedAddress);
    }
  }

  int interrupts = 0;
  while (session_started) {
    const auto event = events.pop();
    if (event.kind == EventQueue::kSessionEnd) break;
    if (event.kind == EventQueue::kTimer) {
      controller.on_timer(event.id);
    } else if (++interrupts == 1) {
      console.print("状态 | ", "停止……");
      controller.stop_command();
    } else {
      console.print("状态 | ", "中断");
      controller.shutdown();
      status = 130;
      break;
    }
  }

  controller.shutdown();
  save_window_state(ctx, port);
  finishing.store(true);
  pthread_kill(signal_thread.native_handle(), SIGTERM);
  signal_thread.join();
  return status;
}

}  // namespace pagehaul::cli
