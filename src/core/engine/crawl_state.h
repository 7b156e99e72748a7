#pragma once
// The engine's part of a session: what outlives one page (worker slots with
// their buffers and kept connections, the session cache, the transfer gate, the
// lanes fetching ahead, the site being crawled, the pages saved so far, the
// effective settings). One page's own state is its PageWork (page_work.h).
// Thread by thread: docs/threads.md.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/address_bytes.h"
#include "base/fixed_string.h"
#include "engine/engine_thread.h"
#include "engine/http_client.h"
#include "engine/kinds.h"
#include "engine/layout.h"
#include "engine/name_book.h"
#include "engine/page_prefetch.h"
#include "engine/partial_files.h"
#include "engine/record_files.h"
#include "engine/saved_page_list.h"
#include "engine/session_cache.h"
#include "engine/timings.h"
#include "engine/transfer_gate.h"
#include "engine/work_count.h"

namespace pagehaul {

class Owner;  // the session that owns a download (its log and its counts)
class PagePlan;
struct PlannedFile;

// The settings' default names.
inline constexpr std::size_t kNameCapacity = 64;
// Host, site and base address, and the page folder address: any part of an
// address that fits an address buffer fits these, so a long address never
// leaves the naming strings of the page before.
inline constexpr std::size_t kHostCapacity = kAddressCapacity;
inline constexpr std::size_t kPageFolderCapacity = kAddressCapacity;
inline constexpr std::size_t kPathCapacity = 512;
// A page is read whole; a body past this is refused rather than saved cut.
inline constexpr std::size_t kPageBodyMax = 32u * 1024 * 1024;
inline constexpr std::size_t kSlotBufferSize = 102'401;
inline constexpr std::size_t kSlotContentMax = 102'400;
inline constexpr int kWorkerSlotCount = 7;
// Lanes fetching queued pages ahead (see page_prefetch.h): as many as transfers.
inline constexpr std::size_t kLookaheadLanes = kWorkerSlotCount;

struct WorkerSlot {
  ThreadHandle thread;
  FixedString<kAddressCapacity> address;
  std::atomic<int64_t> busy_since{0};
  std::unique_ptr<char[]> buffer;  // kSlotBufferSize bytes, made by the first page
  // Kept open from one worker of the slot to the next (never two at once).
  HttpConnections connections;
};

struct ResourceJob {
  uint8_t origin = 0;  // 0 = found in the page, 1 = named by a stylesheet
  uint8_t slot = 0;
  int16_t number = 0;
  std::string address;
  Owner* owner = nullptr;
  // The planned file this job fetches; the plan outlives every job of its page.
  std::shared_ptr<PagePlan> plan;
  PlannedFile* file = nullptr;
};

struct EffectiveSettings {
  bool save_by_kind = false;
  SaveLayout layout = SaveLayout::kKinds;
  int thread_count = 7;
  int32_t picture_max_kb = 0;
  int32_t picture_min_kb = 0;
  int32_t audio_max_mb = 0;
  int32_t audio_min_mb = 0;
  int32_t video_max_mb = 0;
  int32_t video_min_mb = 0;
  FixedString<kNameCapacity> picture_default_name;
  FixedString<kNameCapacity> text_default_name;
  FixedString<260> save_root;
};

struct EngineState {
  // A worker slot's buffer and connections last the session; its thread is the
  // current page's worker (stopped with the page).
  std::array<WorkerSlot, kWorkerSlotCount> slots;

  // What this session fetched, for its later pages.
  SessionCache cache;
  // DNS and TLS sessions shared by every fetch; the page thread's kept connections.
  HttpShare http_share;
  HttpConnections page_connections;
  std::array<HttpConnections, kLookaheadLanes> prefetch_connections;  // one per lane fetching ahead
  // The session's transfers at once, in prompt timing (see transfer_gate.h).
  TransferGate transfers;
  // The lanes fetching queued pages ahead: the session's, not one page's work.
  std::array<ThreadHandle, kLookaheadLanes> prefetch_threads;
  LookaheadTasks lookahead;

  // The site a crawl stays on, named by its start page; its folder name, which
  // the log reads (for its record files) under the log lock.
  FixedString<kHostCapacity> site_name;
  FixedString<kPathCapacity> site_folder_name;
  // The site's record files, which the log and each page's header append to
  // (under the log lock).
  RecordFiles records;

  // The file each address is saved as, folder by folder (see name_book.h).
  NameBook names;
  // Downloads that stopped part-way, kept in those folders (see partial_files.h).
  PartialFiles partials{names};
  // This session takes the address as one file (not as a page) and continues
  // a partial an earlier run left even when the server gave nothing to check
  // it by, as a user asking to continue a download expects.
  bool single_file = false;

  // The pages saved in this session, for the links between them at its end
  // (kept in a file of the data folder, see saved_page_list.h).
  std::mutex saved_pages_lock;
  SavedPageList saved_pages;
  std::mutex slot_lock;  // claiming a slot and storing its thread is one step

  // Body bytes received this session, finished files and transfers in flight
  // alike (every fetch adds to it as it reads).
  std::atomic<int64_t> bytes_received{0};
  // The errno of the last write failure the log told of this session (0: none),
  // so that a full disk is said once, not once per file.
  std::atomic<int> logged_write_error{0};

  // The current page's engine work that has not ended (see work_count.h); the
  // driver waits on it, and a stop wakes that wait.
  WorkCount work;
  // Read by the engine's waits; set by the session before a page starts.
  std::atomic<TimingMode> timing_mode{TimingMode::kPrompt};
  bool classic_timing() const { return timing_mode.load() == TimingMode::kClassic; }

  EffectiveSettings settings;
  // A CA bundle trusted besides the system's (the command line's --ca-file);
  // set before the first session, read by every fetch.
  std::string extra_ca_file;
};

// Makes sure the seven slot buffers exist (made once, kept for the next page)
// and empties each slot's thread handle. Answers false as soon as one cannot be
// created.
bool prepare_worker_slots(EngineState& state);

}  // namespace pagehaul
