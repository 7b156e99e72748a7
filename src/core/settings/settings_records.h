#pragma once
// The two records that carry the user's choices between runs, as raw bytes at the
// offsets of their files: the 407-byte settings record (setting.kbv) and the
// 2076-byte window-state record (config.ini).
#include <array>
#include <cstdint>
#include <cstring>

#include "settings/list_schedule.h"

namespace pagehaul {

inline constexpr std::size_t kSettingsRecordSize = 407;
inline constexpr std::size_t kWindowStateSize = 2076;

struct SettingsRecord {
  enum Offset : std::size_t {
    kSaveMode = 0,
    kThreadCount = 1,
    kCloseBehaviour = 2,
    kPictureMax = 3,
    kVideoMax = 5,
    kAudioMax = 7,
    kPictureMin = 9,
    kVideoMin = 11,
    kAudioMin = 13,
    kBlockedOn = 15,
    kBlockedIgnoreCase = 16,
    kAllowedOn = 17,
    kAllowedIgnoreCase = 18,
    kPictureDefaultName = 19,
    kTextDefaultName = 83,
    kSaveRoot = 147,
  };
  static constexpr std::size_t kNameSize = 64;
  static constexpr std::size_t kSaveRootSize = 260;

  std::array<uint8_t, kSettingsRecordSize> bytes{};

  uint8_t byte(Offset at) const { return bytes[at]; }
  void set_byte(Offset at, uint8_t value) { bytes[at] = value; }
  // Size values: two bytes, high part first, base 255.
  int32_t size_value(Offset at) const { return bytes[at] * 255 + bytes[at + 1]; }
  void set_size_value(Offset at, int32_t value) {
    bytes[at] = static_cast<uint8_t>(value / 255);
    bytes[at + 1] = static_cast<uint8_t>(value % 255);
  }
  const char* text(Offset at) const { return reinterpret_cast<const char*>(bytes.data() + at); }
};

struct WindowStateRecord {
  enum Offset : std::size_t {
    kFloatingShown = 0,
    kMainLeft = 4,
    kMainTop = 8,
    kMainWidth = 12,
    kMainHeight = 16,
    kFloatingLeft = 20,
    kFloatingTop = 24,
    kAutoOpen = 28,
    kKindBoxes = 32,  // six int32 in kind order
    kDepthChoice = 60,
    kSkinIndex = 64,
    kStartImmediately = 65,
    kRepeatCount = 68,
    kRepeatInterval = 72,
    kLastAddress = 76,
  };
  static constexpr std::size_t kLastAddressSize = 2000;

  std::array<uint8_t, kWindowStateSize> bytes{};

  uint8_t byte(std::size_t at) const { return bytes[at]; }
  void set_byte(std::size_t at, uint8_t value) { bytes[at] = value; }
  int32_t int32(std::size_t at) const {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                                static_cast<uint32_t>(bytes[at + 2]) << 16 |
                                static_cast<uint32_t>(bytes[at + 3]) << 24);
  }
  void set_int32(std::size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  const char* text(std::size_t at) const { return reinterpret_cast<const char*>(bytes.data() + at); }
};

// The applied timed-run values, taken over from the window-state record at start-up.
struct TimedRunValues {
  uint8_t start_immediately = 0;
  ListSchedule repeat_count;     // none pending until a list is confirmed
  int32_t repeat_interval = 60;  // seconds, at least 60
};

}  // namespace pagehaul
