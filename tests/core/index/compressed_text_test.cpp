#include "index/compressed_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pagehaul {
namespace {

TEST(CompressedText, OneDeflaterAndOneInflaterServeTextAfterText) {
  // Bytes that do not deflate at all: the output is larger than the text.
  std::string noise(100000, '\0');
  uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  const std::vector<std::string> texts = {"防火墙规则 firewall rules", "", std::string(300000, 'x') + "尾", noise,
                                          "短"};
  TextDeflater deflater;
  TextInflater inflater;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    const std::string deflated = deflater.deflate(text);
    // zlib's format, which every version of the program reads back.
    std::string plain(text.size(), '\0');
    uLongf size = static_cast<uLongf>(plain.size());
    uLong used = static_cast<uLong>(deflated.size());
    ASSERT_EQ(uncompress2(reinterpret_cast<Bytef*>(plain.data()), &size,
                          reinterpret_cast<const Bytef*>(deflated.data()), &used),
              Z_OK);
    EXPECT_EQ(plain, text);
    EXPECT_EQ(inflater.inflate(deflated, text.size()), text);
  }
  // A text cut short, or of another size than recorded, does not come back.
  const std::string deflated = deflater.deflate("防火墙规则防火墙规则");
  EXPECT_FALSE(inflater.inflate(deflated.substr(0, deflated.size() / 2), 30));
  EXPECT_FALSE(inflater.inflate(deflated, 29));
}

}  // namespace
}  // namespace pagehaul
