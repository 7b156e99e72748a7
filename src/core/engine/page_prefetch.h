#pragma once
// Prompt timing: while a page's files download, the next queued pages are
// fetched ahead into the session cache: each page's body and then the files it
// names (small ones). The lanes that fetch them belong to the session rather than
// to a page, so the page before may end and the next start while they still
// fetch; they take their work from one list, the queued pages' bodies first: a
// body is what names more work, so the last pages never wait for a body and then
// for its files one after the other, and files come in the order they were named. A page or worker that wants an
// address a lane is fetching waits for those bytes instead of asking again; a page whose body no lane has begun takes
// it back and fetches it itself. Each page is still started, named and saved in queue order exactly as before; only
// where its bytes come from changes. The lanes' transfers share the session's thread count with the page's own
// (transfer_gate.h).
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pagehaul {

struct EngineParts;
class Owner;
struct EngineState;
struct Timings;
class PagePlan;
struct PlannedFile;
struct LookaheadJob;

// How far down the queue the lanes look for pages not yet fetched.
inline constexpr std::size_t kLookaheadPages = 32;
// Bodies and files whose announced length is larger than this are left for the
// page and its workers: a lane holds its transfer for one small file at most, so a
// page's worker never waits long. One that announced no length and turns out
// larger goes on into a scratch file rather than memory, so seven lanes hold at
// most seven of these in memory.
inline constexpr std::size_t kLookaheadFileMax = 2u * 1024 * 1024;

// The lanes' work list. Any thread; one lock.
class LookaheadTasks {
 public:
  struct Task {
    std::shared_ptr<const LookaheadJob> job;  // the page it belongs to
    std::shared_ptr<PagePlan> plan;           // for a file: the page's plan
    const PlannedFile* file = nullptr;        // null: the page's body (claimed when listed)
  };
  void push_body(Task task);
  // Bodies go before every file still listed, after the bodies listed earlier;
  // files go last.
  void push_files(std::deque<Task> files);
  // The next task for lane, or false when there is none (the lane is then free).
  bool take(std::size_t lane, Task& task);
  // Marks free lanes (of the first lane_count) busy for the listed work, one
  // per task at most; answers which to start.
  std::vector<std::size_t> lanes_to_start(std::size_t lane_count);
  // A body no lane has begun, taken off the list; true when it was listed.
  bool withdraw_body(const std::string& address);
  // Everything listed, dropped and answered (their bodies are still claimed);
  // files listed afterwards are dropped too, until the next body is listed.
  std::deque<Task> clear();
  // A lane that ends without taking the list's word for it (stopped, or never started).
  void release_lane(std::size_t lane);
  static constexpr std::size_t kMaxLanes = 16;

 private:
  std::mutex mutex_;
  std::deque<Task> tasks_;
  std::size_t bodies_ = 0;  // bodies at the front of tasks_
  bool closed_ = false;
  std::array<bool, kMaxLanes> busy_{};
};

// Runs on the page thread once the page is handed over: lists the bodies of the
// next pages the owner names that the session has neither kept nor is fetching,
// and starts free lanes on the list. The lanes hold the session's parts only,
// never the page's: they outlive it.
void start_page_prefetch(const EngineParts& parts, Owner* owner, const std::array<int32_t, 6>& kinds);

// Stops the lanes and waits for them; the list is dropped (the end of a session,
// before its cache goes).
void stop_page_prefetch(EngineState& state);

// A page about to read its body: the body is taken off the lanes' list when no
// lane has begun it, so the page fetches it itself rather than wait its turn.
void withdraw_page_prefetch(EngineState& state, const std::string& address);

// How long a page waits for bytes a lane is fetching: a lane's own time-out.
std::chrono::milliseconds lookahead_wait(const Timings& timings);

}  // namespace pagehaul
