// The one reader of 0x03-ended lists: where an element ends, what a block
// without a terminator is, and a walk across the reader's window boundary.
#include "base/list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pagehaul {
namespace {

using Kind = ListFileReader::Kind;

// A copy of one element, so that results can be kept after the reader is gone.
struct Read {
  Kind kind;
  std::string bytes;
};

// Reads until the reader reports the end or an unterminated block and keeps that last element too,
// so each expected list must finish with one of the two. A reader that reported neither would keep
// this loop running.
std::vector<Read> read_all(const std::string& path, std::size_t block, bool markers, int64_t offset = 0) {
  ListFileReader reader(path, block, offset, markers);
  std::vector<Read> out;
  for (;;) {
    const ListFileReader::Element e = reader.next();
    out.push_back({e.kind, std::string(e.bytes)});
    if (e.kind == Kind::kEnd || e.kind == Kind::kUnterminated) return out;
  }
}

TEST(ListFileReader, ElementsOfAFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t block;
    bool markers;
    std::vector<Read> expected;
  };
  // An octal escape takes at most three digits, so "\0032" is the terminator followed by the
  // character 2. With a block of 4, "abc\003" just fits, terminator included, while "abcd\003"
  // shows four bytes without one and ends the walk. The case with a zero byte passes its length,
  // because a plain literal would be cut at the zero.
  const std::vector<Case> cases = {
      {"empty file", "", 8, false, {{Kind::kEnd, ""}}},
      {"entries", "a\003bc\003", 8, false, {{Kind::kEntry, "a"}, {Kind::kEntry, "bc"}, {Kind::kEnd, ""}}},
      {"empty entry", "\003x\003", 8, false, {{Kind::kEntry, ""}, {Kind::kEntry, "x"}, {Kind::kEnd, ""}}},
      {"markers",
       "1\007a\0032\007",
       8,
       true,
       {{Kind::kMarker, "1"}, {Kind::kEntry, "a"}, {Kind::kMarker, "2"}, {Kind::kEnd, ""}}},
      {"0x07 is an entry byte without markers", "1\007a\003", 8, false, {{Kind::kEntry, "1\007a"}, {Kind::kEnd, ""}}},
      {"unterminated tail", "a\003bc", 8, false, {{Kind::kEntry, "a"}, {Kind::kUnterminated, "bc"}}},
      {"terminator in the last byte of a block", "abc\003", 4, false, {{Kind::kEntry, "abc"}, {Kind::kEnd, ""}}},
      {"terminator past the block", "abcd\003", 4, false, {{Kind::kUnterminated, "abcd"}}},
      {"zero bytes are entry bytes",
       std::string("a\0b\003", 4),
       8,
       false,
       {{Kind::kEntry, std::string("a\0b", 3)}, {Kind::kEnd, ""}}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / "list").string();
    test::write_file(path, c.bytes);
    const std::vector<Read> got = read_all(path, c.block, c.markers);
    // Stops the test on a different count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.expected[i].kind) << "element " << i;
      EXPECT_EQ(got[i].bytes, c.expected[i].bytes) << "element " << i;
    }
  }
}

TEST(ListFileReader, AMissingFileIsNotOpenAndEndsAtOnce) {
  test::TempDir dir;
  ListFileReader reader((dir / "missing").string(), 8);
  EXPECT_FALSE(reader.is_open());
  // An empty file gives the same first answer, so is_open() is what tells the two apart.
  EXPECT_EQ(reader.next().kind, Kind::kEnd);
  EXPECT_TRUE(reader.peek(2).empty());
}

TEST(ListFileReader, WalksPastTheWindowAndKeepsOffsets) {
  // Far more than the reader holds at once, with entries straddling its refills.
  test::TempDir dir;
  const std::string path = (dir / "long").string();
  std::string bytes;
  std::vector<std::string> entries;
  // Entry i has i % 97 letters and then its number, so entry 100 is "xxx100". The longest is 96 +
  // 5 = 101 bytes, well inside the block of 2000, and the whole file is a little over a million
  // bytes.
  for (int i = 0; i < 20000; ++i) {
    entries.push_back(std::string(static_cast<std::size_t>(i % 97), 'x') + std::to_string(i));
    bytes += entries.back() + '\003';
  }
  test::write_file(path, bytes);
  ListFileReader reader(path, 2000);
  int64_t offset = 0;
  for (const std::string& entry : entries) {
    const ListFileReader::Element e = reader.next();
    ASSERT_EQ(e.kind, Kind::kEntry);
    ASSERT_EQ(e.offset, offset);
    ASSERT_EQ(e.bytes, entry);
    // The extra 1 is the terminator: "0" starts at 0, "x1" at 2 and "xx2" at 5.
    offset += static_cast<int64_t>(entry.size()) + 1;
  }
  EXPECT_EQ(reader.next().kind, Kind::kEnd);
}

TEST(ListFileReader, PeekLeavesTheOffsetAndSeekMovesIt) {
  test::TempDir dir;
  const std::string path = (dir / "flags").string();
  test::write_file(path, "10ab\003");
  ListFileReader reader(path, 8);
  EXPECT_EQ(reader.peek(2), "10");
  // Asking for more than the file holds gives what is there, terminator included. That it starts
  // with "10" again shows that the first peek moved nothing.
  EXPECT_EQ(reader.peek(99), "10ab\003");
  reader.seek(2);
  EXPECT_EQ(reader.next().bytes, "ab");
  // The read before this one consumed the terminator, so this checks a seek backwards from the end
  // of the file.
  reader.seek(0);
  EXPECT_EQ(reader.next().bytes, "10ab");
}

}  // namespace
}  // namespace pagehaul
