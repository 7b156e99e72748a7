// The flat key table against a model: every insert, look-up and erase answers
// as a map would, through growth, long runs of keys that want one slot, and
// runs that wrap past the last slot (the backward shift of an erase must not
// strand a key behind a gap).
#include "base/key_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>

namespace pagehaul {
namespace {

// Keys whose slot is chosen by their high bits (b = 0): crowded into the top
// few slots, so their runs wrap to the table's start.
AddressKey crowded(uint64_t n) { return {~uint64_t{0} - n * 977, 0}; }

TEST(KeyTable, AnswersAsAMapThroughGrowthCrowdingAndErases) {
  for (const bool crowd : {false, true}) {
    SCOPED_TRACE(crowd ? "crowded keys" : "spread keys");
    KeyTable<AddressKey, uint32_t> table;
    std::map<std::pair<uint64_t, uint64_t>, uint32_t> model;
    std::mt19937_64 random(crowd ? 11 : 7);
    for (uint32_t step = 0; step < 20000; ++step) {
      const uint64_t n = random() % 600;
      const AddressKey key = crowd ? crowded(n) : AddressKey::of("http://h/" + std::to_string(n));
      const std::pair<uint64_t, uint64_t> id{key.a, key.b};
      switch (random() % 3) {
        case 0: {
          const auto [value, fresh] = table.insert(key);
          ASSERT_EQ(fresh, model.count(id) == 0) << step;
          if (fresh) {
            ASSERT_EQ(*value, 0u) << "a new value starts empty";
          }
          *value = step;
          model[id] = step;
          break;
        }
        case 1:
          ASSERT_EQ(table.erase(key), model.erase(id) == 1) << step;
          break;
        default: {
          const uint32_t* value = table.find(key);
          const auto it = model.find(id);
          ASSERT_EQ(value != nullptr, it != model.end()) << step;
          if (value) {
            ASSERT_EQ(*value, it->second) << step;
          }
        }
      }
      ASSERT_EQ(table.size(), model.size());
    }
    std::size_t seen = 0;
    table.for_each([&](const AddressKey& key, uint32_t& value) {
      ++seen;
      EXPECT_EQ(model.at({key.a, key.b}), value);
    });
    EXPECT_EQ(seen, model.size());
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_FALSE(table.contains(crowded(1)));
  }
}

TEST(KeyTable, SetsOfSixtyFourBitKeysKeepZeroAndNeighbours) {
  KeySet<uint64_t> set;
  for (uint64_t k = 0; k < 1000; ++k) EXPECT_TRUE(set.insert(k).second);
  EXPECT_FALSE(set.insert(0).second);
  EXPECT_TRUE(set.contains(0));
  EXPECT_FALSE(set.contains(1000));
  for (uint64_t k = 0; k < 1000; k += 2) EXPECT_TRUE(set.erase(k));
  for (uint64_t k = 0; k < 1000; ++k) EXPECT_EQ(set.contains(k), k % 2 == 1) << k;
  EXPECT_EQ(set.size(), 500u);
}

}  // namespace
}  // namespace pagehaul
