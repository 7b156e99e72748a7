#include "engine/saved_name.h"

#include <gtest/gtest.h>

#include <string>

namespace pagehaul {
namespace {

TEST(DecodedFileName, DecodesWhatIsASafeReadableName) {
  struct Case {
    std::string encoded;
    std::string name;
  };
  const Case cases[] = {
      {"%E4%B8%AD%E6%96%87.html", "\xe4\xb8\xad\xe6\x96\x87.html"},
      {"%e4%b8%ad%e6%96%87.html", "\xe4\xb8\xad\xe6\x96\x87.html"},
      {"A%20Basic%20Starting%20Point.html", "A Basic Starting Point.html"},
      {"50%25.html", "50%.html"},
      {"a%2Bb%3F%23.png", "a+b?#.png"},
      {"100%.html", "100%.html"},  // a "%" that starts no escape is a "%"
      {"%F0%9F%98%80.gif", "\xf0\x9f\x98\x80.gif"},
      {"plain.html", "plain.html"},
      {"", ""},
      // Kept encoded: separators, controls, hidden names, broken UTF-8.
      {"a%2Fb.html", "a%2Fb.html"},
      {"a%5Cb.html", "a%5Cb.html"},
      {"%2Ehidden", "%2Ehidden"},
      {"%2e%2e", "%2e%2e"},
      {"%2E", "%2E"},
      {"%00x", "%00x"},
      {"a%0Ab", "a%0Ab"},
      {"a%7Fb", "a%7Fb"},
      {"a%C2%85b", "a%C2%85b"},                    // U+0085, a C1 control
      {"x%E2%80%AEfdp.exe", "x%E2%80%AEfdp.exe"},  // U+202E shows the name reversed
      {"%FF.html", "%FF.html"},
      {"%E4%B8.html", "%E4%B8.html"},        // a character cut short
      {"%C0%AF.html", "%C0%AF.html"},        // an over-long "/"
      {"%ED%A0%80.html", "%ED%A0%80.html"},  // a surrogate
      {"%F4%90%80%80", "%F4%90%80%80"},      // above U+10FFFF
      // A name given raw comes back as given, whatever it is.
      {".htaccess", ".htaccess"},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded_file_name(c.encoded), c.name) << c.encoded;
}

// The length in bytes of the beginning of original that fitted keeps: the
// bytes before the "~" of the mark.
std::size_t kept_prefix(const std::string& fitted) { return fitted.rfind('~'); }

bool is_char_boundary(const std::string& text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

TEST(FitFileName, LongNamesAreCutMarkedAndKeepTheirExtension) {
  struct Case {
    const char* what;
    std::string name;
    std::string extension;  // expected at the end
  };
  const std::string chinese = [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += "\xe4\xb8\xad";  // 360 bytes
    return s;
  }();
  const std::string emoji = [] {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "\xf0\x9f\x98\x80";  // 320 bytes
    return s;
  }();
  const Case cases[] = {
      {"ascii", std::string(300, 'a') + ".html", ".html"},
      {"three-byte characters", chinese + ".html", ".html"},
      {"four-byte characters", emoji + ".jpeg", ".jpeg"},
      {"no extension", std::string(300, 'n'), ""},
      {"a tail too long to be a type", "a." + std::string(300, 'x'), ""},
      {"a dot first only", "." + std::string(300, 'h'), ""},
  };
  for (const auto& c : cases) {
    const std::string fitted = fit_file_name(c.name);
    SCOPED_TRACE(c.what);
    EXPECT_LE(fitted.size(), 255u);
    EXPECT_GE(fitted.size(), 252u);  // a cut backs off a character at most
    ASSERT_GE(fitted.size(), c.extension.size());
    EXPECT_EQ(fitted.substr(fitted.size() - c.extension.size()), c.extension);
    const std::size_t kept = kept_prefix(fitted);
    ASSERT_NE(kept, std::string::npos);
    EXPECT_EQ(fitted.substr(0, kept), c.name.substr(0, kept));
    EXPECT_TRUE(is_char_boundary(c.name, kept));
    EXPECT_EQ(fitted.substr(kept + 1, 8).find_first_not_of("0123456789abcdef"), std::string::npos) << fitted;
    EXPECT_EQ(fit_file_name(c.name), fitted) << "the same name, the same short name";
  }
}

TEST(FitFileName, NamesThatFitStayAndLongOnesStayApart) {
  const std::string fits(255, 'f');
  EXPECT_EQ(fit_file_name(fits), fits);
  EXPECT_EQ(fit_file_name("\xe4\xb8\xad.html"), "\xe4\xb8\xad.html");

  const std::string common(300, 'c');
  const std::string one = fit_file_name(common + "1.html");
  const std::string two = fit_file_name(common + "2.html");
  EXPECT_NE(one, two);
  EXPECT_EQ(one.substr(0, kept_prefix(one)), two.substr(0, kept_prefix(two)));
}

TEST(FitFileName, SmallBoundsStillGiveWholeCharacters) {
  const std::string chinese = "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe7\xac\xa6.html";  // 17 bytes
  struct Case {
    std::size_t max;
    std::string fitted_prefix;  // what is kept of the name
    bool marked;
    bool extension;
  };
  const Case cases[] = {
      {16, "\xe4\xb8\xad\xe6\x96\x87", true, false},  // the mark fits, the extension too but no character beside it
      {9, "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97", false, false},
      {5, "\xe4\xb8\xad", false, false},
      {2, "", false, false},
      {0, "", false, false},
  };
  for (const auto& c : cases) {
    const std::string fitted = fit_file_name(chinese, c.max);
    SCOPED_TRACE(c.max);
    EXPECT_LE(fitted.size(), c.max);
    EXPECT_EQ(fitted.rfind(c.fitted_prefix, 0), 0u) << fitted;
    EXPECT_EQ(fitted.find('~') != std::string::npos, c.marked) << fitted;
    if (!c.marked) {
      EXPECT_EQ(fitted, c.fitted_prefix);
    }
    EXPECT_EQ(fitted.find(".html") != std::string::npos, c.extension) << fitted;
  }
  const std::string twice = chinese.substr(0, 12) + chinese;  // 29 bytes
  const std::string with_extension = fit_file_name(twice, 16 + 5);
  EXPECT_EQ(with_extension.rfind("\xe4\xb8\xad\xe6\x96\x87~", 0), 0u) << with_extension;
  EXPECT_EQ(with_extension.substr(with_extension.size() - 5), ".html");
}

}  // namespace
}  // namespace pagehaul
