#pragma once
// The state every engine thread of a page shares: job record, worker slots, page
// buffer, thread handles with busy-since times, naming strings, the two duplicate
// lists, session counters, start signals and the effective settings.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/auto_reset_event.h"
#include "engine/bounded_list.h"
#include "engine/engine_thread.h"
#include "engine/fixed_string.h"
#include "engine/kinds.h"

namespace pagehaul {

class Owner;  // the window that owns a download (log and completion step)

inline constexpr std::size_t kAddressCapacity = 2000;
inline constexpr std::size_t kNameCapacity = 64;
inline constexpr std::size_t kPageFolderCapacity = 128;
inline constexpr std::size_t kPathCapacity = 512;
inline constexpr std::size_t kPageBufferSize = 1'024'000;
inline constexpr std::size_t kSlotBufferSize = 102'401;
inline constexpr std::size_t kSlotContentMax = 102'400;
inline constexpr int kWorkerSlotCount = 7;
inline constexpr std::size_t kResourceKeyListCapacity = 25'600;
inline constexpr std::size_t kFollowOnListCapacity = 5'120;

struct JobRecord {
  const char* address = nullptr;  // the owner's address buffer
  std::array<int32_t, kKindCount> kinds{};
  Owner* owner = nullptr;
  FixedString<kAddressCapacity> address_copy;  // quoted by the watchdog's time-out line
};

struct WorkerSlot {
  ThreadHandle thread;
  FixedString<kAddressCapacity> address;
  std::atomic<int64_t> busy_since{0};
  std::unique_ptr<char[]> buffer;  // kSlotBufferSize bytes while a page is worked on
};

struct ResourceJob {
  uint8_t origin = 0;  // 0 = found in the page, 1 = from the follow-on list
  uint8_t slot = 0;
  int16_t number = 0;
  std::string address;
  Owner* owner = nullptr;
  // Set by the worker once it has looked its address up in the resource key
  // list (or ended before): the dispatching thread waits for it, so that of two
  // references to one resource the one found first is the one fetched.
  std::shared_ptr<AutoResetEvent> keyed;
};

struct EffectiveSettings {
  bool save_by_kind = false;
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
  JobRecord job;

  std::array<WorkerSlot, kWorkerSlotCount> slots;
  std::unique_ptr<char[]> page_buffer;  // kPageBufferSize bytes while a page is worked on

  ThreadHandle page_thread;
  std::atomic<int64_t> page_busy_since{0};
  ThreadHandle watchdog_thread;
  ThreadHandle text_thread;
  ThreadHandle link_thread;
  ThreadHandle dispatcher_thread;

  FixedString<kNameCapacity> host_name;
  FixedString<kNameCapacity> site_name;
  FixedString<kPathCapacity> site_folder_name;
  FixedString<kNameCapacity> base_address;
  FixedString<kPageFolderCapacity> page_folder_address;

  std::mutex list_lock;  // guards both lists below
  BoundedList resource_keys{kResourceKeyListCapacity};
  BoundedList follow_on{kFollowOnListCapacity};
  std::mutex slot_lock;  // claiming a slot and storing its thread is one step

  std::atomic<int32_t> pages_saved{0};
  std::atomic<int32_t> files_saved{0};
  std::atomic<int32_t> files_failed{0};
  // The errno of the last write failure the log told of this session (0: none),
  // so that a full disk is said once, not once per file.
  std::atomic<int> logged_write_error{0};

  AutoResetEvent text_start;
  AutoResetEvent link_start;

  EffectiveSettings settings;
  // A CA bundle trusted besides the system's (the command line's --ca-file);
  // set before the first session, read by every fetch.
  std::string extra_ca_file;
};

// Creates the page buffer and the seven slot buffers, zero-filled, emptying each
// slot's thread handle. Answers false as soon as one cannot be created.
bool create_shared_buffers(EngineState& state);
// Releases the page buffer and every slot buffer that exists.
void release_shared_buffers(EngineState& state);

}  // namespace pagehaul
