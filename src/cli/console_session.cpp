#include "console_session.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "console_output.h"
#include "control/address_credentials.h"
#include "control/context.h"
#include "control/download_queue.h"
#include "control/index_feeder.h"
#include "control/session_controller.h"
#include "index/search_index.h"
#include "settings/list_form.h"
#include "settings/network_settings.h"
#include "settings/settings_store.h"

namespace pagehaul::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kProgressPeriod{1};

// What the main thread waits for: the session's end, or a stop signal.
class EventQueue {
 public:
  enum Kind { kSessionEnd, kInterrupt };
  struct Event {
    Kind kind;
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

// One address a line; a BOM, white space around an address, blank lines and
// lines beginning with '#' (comments) are not addresses.
std::vector<std::string> read_batch_file(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::vector<std::string> addresses;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    const std::size_t b = line.find_first_not_of(" \t\r\f\v");
    if (b == std::string::npos || line[b] == '#') continue;
    addresses.push_back(line.substr(b, line.find_last_not_of(" \t\r\f\v") - b + 1));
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
  if (!fs::is_directory(root, ec)) {
    console.error("cannot create the save root " + root + (ec ? ": " + ec.message() : std::string()));
    return false;
  }
  if (::access(root.c_str(), W_OK) != 0) {
    console.error("cannot write into the save root " + root);
    return false;
  }
  return true;
}

// Why nothing was started, on stderr.
void explain_refusal(const StartResult& result, ConsoleOutput& console, const std::string& address) {
  switch (result.refusal) {
    case Refusal::kUnsupportedAddress:
      console.error(std::string(kUnsupportedAddress) + " (not a web address: '" + address + "')");
      break;
    case Refusal::kFiltered:
      console.error("the address is filtered by the keyword lists: " + address);
      break;
    case Refusal::kDeclined:
      console.error("the earlier copy was not updated (--update, -N or --yes updates it in place)");
      break;
    case Refusal::kAddressTooLong:
      console.error(result.message + " (the address is longer than the program holds; it is not cut)");
      break;
    case Refusal::kUnsupportedScheme:
      console.error(result.message + " (only http:// and https:// addresses can be downloaded)");
      break;
    default:
      console.error(result.message.empty() ? std::string("nothing was started") : result.message);
      break;
  }
}

int exit_status_of(const SessionOutcome& outcome, ConsoleOutput& console, bool verbose) {
  if (outcome.ending == Ending::kStopped) {
    console.error("interrupted; the session stopped (" + outcome.summary + ")");
    return kExitInterrupted;
  }
  if (outcome.ending == Ending::kStartFailed) {
    std::string line =
        outcome.failed_address + ": " +
        (outcome.failed_reason.empty() ? std::string("could not be fetched or saved") : outcome.failed_reason);
    if (outcome.start_pages > 1)
      line += " (" + std::to_string(outcome.start_pages_failed) + " of " + std::to_string(outcome.start_pages) +
              " addresses failed)";
    console.error(line);
    return kExitStartFailed;
  }
  if (outcome.ending == Ending::kCompletedWithFailures) {
    console.error(std::to_string(outcome.files_failed) + (outcome.files_failed == 1 ? " file" : " files") +
                  " could not be saved" + (verbose ? "" : " (-v shows why)"));
    return kExitSomeFailed;
  }
  return kExitAllSaved;
}

ProgressFigures figures_of(const Progress& p) {
  return {p.pages_saved, p.pages_queued, p.files_saved, p.files_failed, static_cast<uint64_t>(p.bytes_received)};
}

// The session's events as pagehaul-cli prints them. Called on the session's
// threads; the console serialises the lines, the end goes to the main thread.
class ConsoleObserver final : public SessionObserver {
 public:
  ConsoleObserver(ConsoleOutput& console, const Options& options, EventQueue& events)
      : console_(console), options_(options), events_(events) {}

  void on_log_line(int channel, const std::string& line) override {
    console_.log(channel == kDownloadLog ? "下载 | " : "保存 | ", line);
  }
  void on_note(const std::string& text) override {
    if (!text.empty()) console_.log("状态 | ", text);
  }
  void on_file_failed(const FileFailure& failure) override {
    if (options_.verbose) console_.error(failure.address + ": " + failure.text);
  }
  void on_progress(const Progress& progress) override { console_.show_progress(figures_of(progress)); }
  bool on_question(const std::string& question) override {
    if (options_.yes) {
      console_.log("问题 | ", question + " [是]");
      return true;
    }
    // Only a person at a terminal can answer; a script gets No and is told how to say Yes.
    if (::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)) return ask_on_terminal(console_, question);
    console_.log("问题 | ", question + " [否]");
    console_.error("the address was downloaded before; pass --update (or -N, --yes) to update the copy in place");
    return false;
  }
  void on_ended(const SessionOutcome& outcome) override {
    (void)outcome;
    events_.push({EventQueue::kSessionEnd});
  }

 private:
  ConsoleOutput& console_;
  const Options& options_;
  EventQueue& events_;
};

}  // namespace

int run_session(Context& ctx, const Options& options, const sigset_t& stop_signals) {
  ConsoleOutput console(options.quiet, !options.quiet && ::isatty(STDERR_FILENO));
  EventQueue events;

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

  ConsoleObserver observer(console, options, events);
  // The search index learns each page as it is saved, as the desktop program's
  // does; made before the controller, it outlives the session and writes what
  // is queued before the program ends.
  Indexer indexer(ctx.paths.data_folder.empty() ? std::string() : search_database_path(ctx.paths.data_folder));
  IndexFeeder index_feeder(indexer);
  SessionController controller(ctx);
  controller.add_observer(observer);
  controller.add_observer(index_feeder);

  const bool list_pending = load_list_schedule(ctx);
  Request request;
  request.network = apply_network_args(load_network_settings(ctx.paths.data_folder), options.network);
  request.kinds = options.kinds;
  request.depth = options.mode == Options::Mode::kDownload ? options.depth : 0;
  if (options.classic_timing) request.timing = TimingMode::kClassic;
  request.layout = options.layout;
  request.single_file = options.single_file;
  const bool list_run = options.mode == Options::Mode::kBatch || options.mode == Options::Mode::kResume;
  request.list_run = list_run;
  request.address = options.address;
  // The session's own fields of config.ini, written at each start page and at
  // the end; every other byte stays as the desktop program left it.
  // A list run leaves the address field as the last typed address left it.
  const WindowStateRecord& stored = ctx.window_state;
  const std::string kept_address(
      stored.text(WindowStateRecord::kLastAddress),
      strnlen(stored.text(WindowStateRecord::kLastAddress), WindowStateRecord::kLastAddressSize - 1));
  // config.ini keeps the address without a login written into it.
  const SessionFields fields{list_run ? kept_address : without_credentials(options.address), options.kinds,
                             request.depth};
  controller.set_start_page_hook([&ctx, &fields](bool listed) { save_window_state_fields(ctx, fields, listed); });

  auto finish = [&](int status) {
    controller.shutdown();
    console.end_progress();
    finishing.store(true);
    pthread_kill(signal_thread.native_handle(), SIGTERM);
    signal_thread.join();
    return status;
  };

  if (options.network.ask_password) {
    const std::string who = request.network->user.empty() ? std::string() : " for " + request.network->user;
    if (!ask_password("Password" + who + ": ", request.network->password)) {
      console.error("--ask-password needs a terminal to ask on");
      return finish(kExitRefused);
    }
  }
  if (!request.network->check_certificate)
    console.error(
        "warning: certificates are not checked (--no-check-certificate): anyone between here and the server can "
        "read and change what is downloaded");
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

  StartResult started;
  if (list_run) {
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
    controller.set_list_request_source([&request] { return request; });
    started = controller.batch_confirmed();
  } else {
    started = controller.start(request);
  }
  if (!started.started()) {
    explain_refusal(started, console, without_credentials(options.address));
    save_window_state_fields(ctx, fields, list_run);
    return finish(kExitRefused);
  }

  int interrupts = 0;
  console.show_progress(figures_of(controller.progress()));
  for (;;) {
    const auto event = events.pop_for(kProgressPeriod);
    if (!event) continue;  // the session's progress events redraw the line
    if (event->kind == EventQueue::kSessionEnd) break;
    if (event->kind != EventQueue::kInterrupt) continue;
    if (++interrupts == 1) {
      console.log("状态 | ", "停止……");
      controller.stop();
    } else {
      console.log("状态 | ", "中断");
      console.error("interrupted");
      controller.shutdown();
      save_window_state_fields(ctx, fields, list_run);
      return finish(kExitInterrupted);
    }
  }

  controller.shutdown();
  save_window_state_fields(ctx, fields, list_run);
  console.end_progress();
  int status = exit_status_of(controller.last_outcome(), console, options.verbose);
  if (!options.network.save_cookies.empty()) {
    std::string error;
    if (!ctx.engine.http_share.save_cookies(options.network.save_cookies, error)) {
      console.error(error);
      if (status == kExitAllSaved) status = kExitRefused;
    }
  }
  return finish(status);
}

}  // namespace pagehaul::cli
