#include "console_session.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "console_output.h"
#include "control/context.h"
#include "control/download_queue.h"
#include "control/headless_window_port.h"
#include "control/session_controller.h"
#include "settings/list_form.h"
#include "settings/settings_store.h"

namespace pagehaul::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kProgressPeriod{1};

// Events for the main thread, which stands in for the window's UI thread.
class EventQueue {
 public:
  enum Kind { kSessionEnd, kTimer, kInterrupt };
  struct Event {
    Kind kind;
    TimerId timer{};  // kTimer: which timer ticked
  };
  void push(Event e) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
    }
    cv_.notify_one();
  }
  // The next event, or nullopt when none came within the period.
  std::optional<Event> pop_for(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, period, [this] { return !events_.empty(); })) return std::nullopt;
    Event e = events_.front();
    events_.pop_front();
    return e;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Event> events_;
};

bool ask_on_terminal(ConsoleOutput& console, const std::string& question) {
  console.prompt(question + " [y/N]");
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

// The folder files go to this run: -P, else the stored save root, else the
// working folder (never the folder of the program). Created when missing.
bool prepare_save_root(Context& ctx, const Options& options, ConsoleOutput& console) {
  std::error_code ec;
  if (!options.directory_prefix.empty()) {
    ctx.save_root_override = fs::absolute(options.directory_prefix, ec).lexically_normal().string();
  } else if (ctx.settings_record.bytes[SettingsRecord::kSaveRoot] == 0) {
    ctx.save_root_override = fs::current_path(ec).string();
  }
  while (ctx.save_root_override.size() > 1 && ctx.save_root_override.back() == '/') ctx.save_root_override.pop_back();
  const std::string root = effective_settings_of(ctx).save_root.str();
  fs::create_directories(root, ec);
  if (!fs::is_directory(root)) {
    console.error("cannot create the save root " + root + (ec ? ": " + ec.message() : std::string()));
    return false;
  }
  if (::access(root.c_str(), W_OK) != 0) {
    console.error("cannot write into the save root " + root);
    return false;
  }
  return true;
}

// Why nothing was started, on stderr (the message boxes said so already).
void explain_refusal(HeadlessWindowPort& port, ConsoleOutput& console, const std::string& address,
                     std::size_t messages_before) {
  if (port.pane_text(kDownloadLog) == kUnsupportedAddress) {
    console.error(std::string(kUnsupportedAddress) + " (not a web address: '" + address + "')");
  } else if (port.messages().size() > messages_before) {
    // The message box text was printed as it came.
  } else if (!port.questions().empty()) {
    console.error("not downloaded again (--yes answers Yes)");
  } else if (port.status_text(1).rfind("网址", 0) == 0) {
    console.error("the address is filtered by the keyword lists: " + address);
  } else {
    console.error("nothing was started");
  }
}

int exit_status_of(const SessionOutcome& outcome, ConsoleOutput& console, bool verbose) {
  if (outcome.start_pages_failed > 0) {
    std::string line =
        outcome.failed_address + ": " +
        (outcome.failed_reason.empty() ? std::string("could not be fetched or saved") : outcome.failed_reason);
    if (outcome.start_pages > 1)
      line += " (" + std::to_string(outcome.start_pages_failed) + " of " + std::to_string(outcome.start_pages) +
              " addresses failed)";
    console.error(line);
    return kExitStartFailed;
  }
  if (outcome.files_failed > 0) {
    console.error(std::to_string(outcome.files_failed) + (outcome.files_failed == 1 ? " file" : " files") +
                  " could not be saved" + (verbose ? "" : " (-v shows why)"));
    return kExitSomeFailed;
  }
  return kExitAllSaved;
}

}  // namespace

int run_session(Context& ctx, const Options& options, const sigset_t& stop_signals) {
  ConsoleOutput console(options.quiet, !options.quiet && ::isatty(STDERR_FILENO));
  EventQueue events;
  HeadlessWindowPort port;

  // Ctrl-C and SIGTERM are taken by a thread of its own through sigwait; main
  // blocked them before any thread existed, so no other thread takes them.
  std::atomic<bool> finishing{false};
  std::thread signal_thread([&] {
    for (;;) {
      int sig = 0;
      if (sigwait(&stop_signals, &sig) != 0) continue;
      if (finishing.load()) return;  // woken by us to end
      events.push({EventQueue::kInterrupt});
    }
  });

  port.set_log_callback(
      [&](int channel, const std::string& text) { console.log(channel == 0 ? "下载 | " : "保存 | ", text); });
  port.set_message_callback([&](const std::string& text) { console.error(text); });
  port.set_status_callback([&](int, const std::string& text) {
    if (!text.empty()) console.log("状态 | ", text);
  });
  if (options.verbose)
    port.set_failure_callback(
        [&](const std::string& address, const std::string& reason) { console.error(address + ": " + reason); });
  const bool interactive = ::isatty(STDIN_FILENO);
  port.set_ask_callback([&](const std::string& question) {
    if (options.yes) {
      console.log("问题 | ", question + " [是]");
      return true;
    }
    if (interactive) return ask_on_terminal(console, question);
    console.log("问题 | ", question + " [否]");
    return false;
  });

  SessionController controller(ctx, port);
  controller.set_session_fields_only(true);
  controller.set_session_end_handler([&] { events.push({EventQueue::kSessionEnd}); });

  // The window state the desktop program left: its pending list, if any. Timer
  // ticks are not wanted here: a pending list runs only with --resume.
  load_window_state(ctx, port);
  const bool list_pending = port.timer_period(TimerId::kList) > 0;
  port.kill_timer(TimerId::kList);
  port.set_timer_handler([&](TimerId id) { events.push({EventQueue::kTimer, id}); });
  port.set_kind_boxes(options.kinds);
  port.set_depth_index(options.mode == Options::Mode::kDownload ? options.depth : 0);

  auto finish = [&](int status) {
    controller.shutdown();
    console.end_progress();
    finishing.store(true);
    pthread_kill(signal_thread.native_handle(), SIGTERM);
    signal_thread.join();
    return status;
  };

  if (options.mode == Options::Mode::kResume && !list_pending) {
    console.error("no list is pending in " + ctx.paths.data_folder);
    return finish(kExitRefused);
  }
  if (options.mode != Options::Mode::kResume && list_pending) {
    console.error("a list left by an unfinished batch or timed run waits in " + ctx.paths.queue_file + " (" +
                  std::to_string(queue_pending_count(ctx)) +
                  " addresses): --resume works it off; remove that file to drop it");
    return finish(kExitRefused);
  }
  if (!prepare_save_root(ctx, options, console)) return finish(kExitRefused);

  // The lock first: a list written into the queue of a folder another session
  // works on would corrupt that session's crawl.
  if (controller.claim_data_folder() == DataFolderLock::Claim::kBusy) {
    console.error("the data folder " + ctx.paths.data_folder + " is in use by " + controller.data_folder_holder() +
                  "; wait until it ends or give another --data-dir");
    return finish(kExitRefused);
  }

  const std::size_t messages_before = port.messages().size();
  bool list_run = false;
  bool started = false;
  if (options.mode == Options::Mode::kBatch || options.mode == Options::Mode::kResume) {
    if (options.mode == Options::Mode::kBatch) {
      bool ok = false;
      ListForm form;
      form.addresses = read_batch_file(options.batch_file, ok);
      if (!ok) {
        console.error("cannot read " + options.batch_file);
        return finish(kExitUsage);
      }
      const ListConfirmation confirmed =
          confirm_list(form, ctx.timed_run,
                       [&ctx](const std::vector<std::string>& addresses) { return queue_write_list(ctx, addresses); });
      // A batch list is refused only when it holds no address.
      if (confirmed.refusal != ListRefusal::kNone) {
        console.error(options.batch_file + " holds no address");
        return finish(kExitUsage);
      }
      if (!confirmed.queue_written) {
        console.error("cannot write the download queue " + ctx.paths.queue_file);
        return finish(kExitRefused);
      }
    } else {
      // The pending list is worked off once, as a batch: a resumed timed run
      // does not wait for its next turn here.
      ctx.timed_run.repeat_count = ListSchedule::unlimited();
    }
    list_run = true;
    controller.batch_confirmed();
  } else {
    port.set_address_text(options.address);
    const uint64_t begun = controller.sessions_begun();
    controller.start_command();
    started = controller.sessions_begun() != begun;
  }
  // A list run is under way once its first address is taken (the starter
  // launches it a moment later); its end always comes with a summary.
  if (!list_run && !started) {
    explain_refusal(port, console, options.address, messages_before);
    save_window_state_fields(ctx, port, list_run);
    return finish(kExitRefused);
  }

  int interrupts = 0;
  bool interrupted = false;
  auto show_progress = [&] {
    Progress p;
    p.pages = ctx.engine.pages_saved.load();
    p.queued = queue_pending_count(ctx);
    p.files_saved = ctx.engine.files_saved.load();
    p.files_failed = ctx.engine.files_failed.load();
    p.bytes = console.saved_bytes();
    console.show_progress(p);
  };
  show_progress();
  for (;;) {
    const auto event = events.pop_for(kProgressPeriod);
    if (!event) {
      show_progress();
      continue;
    }
    if (event->kind == EventQueue::kSessionEnd) break;
    if (event->kind == EventQueue::kTimer) {
      controller.on_timer(event->timer);
    } else if (++interrupts == 1) {
      interrupted = true;
      console.log("状态 | ", "停止……");
      controller.stop_command();
    } else {
      console.log("状态 | ", "中断");
      console.error("interrupted");
      controller.shutdown();
      save_window_state_fields(ctx, port, list_run);
      return finish(kExitInterrupted);
    }
  }

  controller.shutdown();
  save_window_state_fields(ctx, port, list_run);
  const SessionOutcome outcome = controller.last_outcome();
  console.end_progress();
  if (interrupted) {
    console.error("interrupted; the session stopped after its current page");
    return finish(kExitInterrupted);
  }
  return finish(exit_status_of(outcome, console, options.verbose));
}

}  // namespace pagehaul::cli
