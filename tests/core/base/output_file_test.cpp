// Saved files: text mode's line ends, and failures that only show when the
// buffered bytes go out (a full disk), which must not pass for a saved file.
#include "base/output_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pagehaul {
namespace {

TEST(OutputFile, TextModeStoresLineFeedsAsCrLf) {
  test::TempDir dir;
  const std::string path = (dir / "t.txt").string();
  OutputFile out(path, OutputFile::Mode::kText);
  ASSERT_TRUE(out.is_open());
  EXPECT_EQ(out.write("a\nb\n", 4), 4u);
  EXPECT_TRUE(out.close());
  EXPECT_EQ(test::read_file(path), "a\r\nb\r\n");
}

TEST(OutputFile, AFullDiskFailsTheCloseOfBufferedBytes) {
  // /dev/full takes the open and answers every write with "no space left".
  OutputFile out("/dev/full", OutputFile::Mode::kBinary);
  ASSERT_TRUE(out.is_open());
  EXPECT_EQ(out.write("abc", 3), 3u) << "still in the buffer";
  EXPECT_FALSE(out.close());
  EXPECT_TRUE(out.close()) << "a closed file has nothing left to fail";
}

TEST(OutputFile, AFullDiskFailsALargeWriteAtOnce) {
  OutputFile out("/dev/full", OutputFile::Mode::kBinary);
  const std::string block(1 << 20, 'x');
  EXPECT_LT(out.write(block.data(), block.size()), block.size());
  EXPECT_FALSE(out.close());
}

}  // namespace
}  // namespace pagehaul
