#pragma once
// Byte-oriented matching on raw page bytes. An alternative list is one
// zero-terminated string whose alternatives are separated by the byte 0x03. Only
// ASCII letters are compared without regard to case; nothing allocates.
#include <cstdint>

namespace pagehaul {

inline constexpr char kSeparator = '\003';
inline constexpr char kLevelMarkerEnd = '\007';

// The engine's constant lists, byte for byte. "\003" (octal) never swallows a
// following letter the way a hex escape would.
inline constexpr char kSchemeList[] = "http://\003https://";
inline constexpr char kPageSupportList[] =
    ".css\003.js\003.mjs\003.rar\003.zip\003.exe\003.woff2\003.woff\003.ttf\003.otf";
inline constexpr char kPictureList[] =
    ".jpg\003.jpeg\003.bmp\003.gif\003.png\003.tif\003.psd\003.svg\003.webp\003.avif\003.ico";
inline constexpr char kMusicList[] = ".mp3\003.mid\003.ram\003.wav\003.wma\003.m4a\003.ogg\003.opus\003.flac";
inline constexpr char kVideoList[] =
    ".rm\003.rmvb\003.mov\003.avi\003.flv\003.wmv\003.asf\003.mpg\003.mpeg\003.mp4\003.webm\003.ogv";
inline constexpr char kFlashExtension[] = ".swf";
inline constexpr char kSupportExtensionList[] = "css\003js\003mjs\003rar\003zip\003exe\003woff2\003woff\003ttf\003otf";
inline constexpr char kPictureExtensionList[] =
    "jpg\003jpeg\003bmp\003gif\003png\003tif\003psd\003svg\003webp\003avif\003ico";
inline constexpr char kMusicExtensionList[] = "mp3\003mid\003ram\003wav\003wma\003m4a\003ogg\003opus\003flac";
inline constexpr char kVideoExtensionList[] =
    "rm\003rmvb\003mov\003avi\003flv\003wmv\003asf\003mpg\003mpeg\003mp4\003webm\003ogv";
inline constexpr char kFlashBareExtension[] = "swf";
inline constexpr char kHtmlTag[] = "<html>";
inline constexpr char kMarkupOpen[] = "<!";
inline constexpr char kScriptOpen[] = "<script";
inline constexpr char kStyleOpen[] = "<style";
inline constexpr char kScriptClose[] = "</script>";
inline constexpr char kStyleClose[] = "</style>";

// Longest alternative each operation takes part in (the rest of a longer one is ignored).
inline constexpr int kPrefixAlternativeMax = 127;
inline constexpr int kFinderAlternativeMax = 15;

// Length of the alternative the subject begins with; -1 when the subject equals an
// alternative; 0 otherwise (also for a missing or empty subject or list, and when
// an empty alternative is reached).
int32_t prefix_match(const char* subject, const char* list);

// Earliest occurrence in text of any alternative (the one listed first wins at equal
// positions), or nullptr. *length receives that alternative's length, and is left
// untouched when nothing matches.
const char* find_first_match(const char* text, const char* list, int32_t* length = nullptr);

// The first-match finder for a caller that asks "next match from here" again and
// again over one text, moving forward. The alternatives are grouped by their first
// byte (letters folded), and each group's next match is kept until the caller
// passes it: a whole pass looks at the text about once per group (the extension
// lists all begin with "." and form one group) instead of once per alternative and
// call, and an alternative that never occurs costs one comparison at each
// candidate, never a search to the end. next(from) answers exactly what
// find_first_match(from, list, length) answers for the same bytes; from may also
// move backwards (the groups behind it are then searched again).
// The caller may change bytes of the text between calls only in ways that destroy
// occurrences, never create them or shorten the text (the link rewriter blanks bytes
// with spaces, which no extension contains): a kept match is checked again before
// it is answered. The text and the list must outlive the scanner. Nothing
// allocates; a list of more than kScannerAlternativeMax alternatives is answered by
// find_first_match at every call.
class FirstMatchScanner {
 public:
  static constexpr int kScannerAlternativeMax = 128;

  FirstMatchScanner(const char* text, const char* list);
  const char* next(const char* from, int32_t* length = nullptr);

 private:
  struct Alternative {
    const char* bytes;
    int32_t length;  // at most kFinderAlternativeMax
  };
  // The alternatives that begin with one byte (either case of a letter), in list
  // order: members_[first, first + count).
  struct Group {
    unsigned char byte;  // lower case for a letter
    bool letter;
    int first;
    int count;
    const char* searched_from;  // no member occurs in [searched_from, found)
    const char* found;          // nullptr: none from searched_from to the end
    int found_member;           // the member listed first among those at found
  };
  // The first member of group (in list order) that occurs at p, or -1.
  int member_at(const Group& group, const char* p) const;
  void search(Group& group, const char* from) const;

  const char* text_;
  const char* end_;  // the text's terminator
  const char* list_;
  Alternative members_[kScannerAlternativeMax];
  Group groups_[kScannerAlternativeMax];
  int group_count_ = 0;
  bool too_many_ = false;
};

// First occurrence of needle in text, ASCII letters folded, or nullptr.
const char* find_nocase(const char* text, const char* needle);

}  // namespace pagehaul
