#pragma once
// A hash table for the keys a session keeps one of per file it meets (an
// AddressKey, or a 64-bit hash of a name): one array of slots, open addressing
// with linear probing. A node-based map costs a heap block per element (its
// header, a next pointer, a cached hash, a bucket pointer) and scatters them
// over every thread's arena; here an element costs its key and value, and the
// table grows by a quarter, in place, when seven slots in eight are taken (so
// between 70 and 87.5 % of the slots hold a key).
//
// Keys are hashes already: the slot is chosen from the key's bits. Pointers to
// values stay valid until the next insert or erase. Not thread-safe: the
// owner's lock guards it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "base/address_key.h"

namespace pagehaul {

// The value of a table that is only a set of keys.
struct NoValue {};

template <typename Key>
struct KeyBits;

template <>
struct KeyBits<AddressKey> {
  static uint64_t of(const AddressKey& k) { return k.a ^ (k.b * 0x9e3779b97f4a7c15ULL); }
};

template <>
struct KeyBits<uint64_t> {
  // A finaliser, so keys that differ in their low bits only still spread.
  static uint64_t of(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return k;
  }
};

template <typename Key, typename Value>
class KeyTable {
 public:
  KeyTable() = default;
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;
  KeyTable(KeyTable&& other) noexcept { *this = std::move(other); }
  KeyTable& operator=(KeyTable&& other) noexcept {
    if (this == &other) return *this;
    release();
    slots_ = std::exchange(other.slots_, nullptr);
    used_ = std::exchange(other.used_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  ~KeyTable() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  Value* find(const Key& key) {
    const std::size_t at = locate(key);
    return at == kNone ? nullptr : &slots_[at].value;
  }
  const Value* find(const Key& key) const { return const_cast<KeyTable*>(this)->find(key); }
  bool contains(const Key& key) const { return locate(key) != kNone; }

  // The value of key, made (value-initialised) when key is new; true when new.
  std::pair<Value*, bool> insert(const Key& key) {
    if (const std::size_t at = locate(key); at != kNone) return {&slots_[at].value, false};
    if ((size_ + 1) * 8 > capacity_ * 7) grow();
    std::size_t at = home(key);
    while (used_[at]) at = next(at);
    used_[at] = kPlaced;
    slots_[at].key = key;
    slots_[at].value = Value{};
    ++size_;
    return {&slots_[at].value, true};
  }
  Value& operator[](const Key& key) { return *insert(key).first; }

  bool erase(const Key& key) {
    std::size_t hole = locate(key);
    if (hole == kNone) return false;
    // Backward shift: every later slot of the run that may move into the hole
    // does, so a lookup never meets a gap before its key.
    for (std::size_t at = next(hole); used_[at]; at = next(at)) {
      const std::size_t want = home(slots_[at].key);
      const bool stays = hole <= at ? (want > hole && want <= at) : (want > hole || want <= at);
      if (stays) continue;
      slots_[hole] = slots_[at];
      hole = at;
    }
    used_[hole] = kFree;
    --size_;
    return true;
  }

  // Every key gone, and the table's memory with them.
  void clear() { *this = KeyTable(); }

  // f(const Key&, Value&) for every element, in no particular order.
  template <typename F>
  void for_each(F&& f) {
    for (std::size_t i = 0; i < capacity_; ++i)
      if (used_[i]) f(static_cast<const Key&>(slots_[i].key), slots_[i].value);
  }

 private:
  struct Slot {
    Key key;
    [[no_unique_address]] Value value;
  };
  // Slots are moved as bytes (realloc) and copied by assignment.
  static_assert(std::is_trivially_copyable_v<Slot>);
  static constexpr std::size_t kNone = ~std::size_t{0};
  enum : uint8_t { kFree = 0, kPlaced = 1, kToPlace = 2 };

  // The key's first slot: its bits scaled to the capacity (any capacity works).
  std::size_t home(const Key& key) const {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(KeyBits<Key>::of(key)) * capacity_) >> 64);
  }
  std::size_t next(std::size_t at) const { return at + 1 == capacity_ ? 0 : at + 1; }

  std::size_t locate(const Key& key) const {
    if (size_ == 0) return kNone;
    for (std::size_t at = home(key); used_[at]; at = next(at))
      if (slots_[at].key == key) return at;
    return kNone;
  }

  // Grows in place: the arrays are reallocated (a large one is remapped by the
  // system, not copied, so a growth never holds the table twice) and every key
  // is placed anew. A key taken out to be placed swaps with any key still
  // waiting where it lands; the slots a placed key's probe passes are placed
  // ones, which never move again, so every key is found where it was put.
  void grow() {
    const std::size_t capacity = capacity_ < 16 ? 16 : capacity_ + capacity_ / 4;
    auto* slots = static_cast<Slot*>(std::realloc(static_cast<void*>(slots_), capacity * sizeof(Slot)));
    if (!slots) throw std::bad_alloc();
    slots_ = slots;
    auto* used = static_cast<uint8_t*>(std::realloc(used_, capacity));
    if (!used) throw std::bad_alloc();
    used_ = used;
    std::memset(used_ + capacity_, kFree, capacity - capacity_);
    const std::size_t old_capacity = capacity_;
    capacity_ = capacity;
    for (std::size_t i = 0; i < old_capacity; ++i)
      if (used_[i]) used_[i] = kToPlace;
    for (std::size_t i = 0; i < old_capacity; ++i) {
      if (used_[i] != kToPlace) continue;
      Slot moving = slots_[i];
      used_[i] = kFree;
      for (;;) {
        std::size_t at = home(moving.key);
        while (used_[at] == kPlaced) at = next(at);
        if (used_[at] == kFree) {
          slots_[at] = moving;
          used_[at] = kPlaced;
          break;
        }
        std::swap(moving, slots_[at]);  // a key still waiting: it moves on instead
        used_[at] = kPlaced;
      }
    }
  }

  void release() {
    std::free(static_cast<void*>(slots_));
    std::free(used_);
    slots_ = nullptr;
    used_ = nullptr;
  }

  Slot* slots_ = nullptr;
  uint8_t* used_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

template <typename Key>
using KeySet = KeyTable<Key, NoValue>;

}  // namespace pagehaul
