#pragma once
// The six kinds of content, in the one order used by check boxes, job record,
// records and loops alike.
#include <array>

#include "base/matching.h"

namespace pagehaul {

enum Kind : int { kPages = 0, kText = 1, kPictures = 2, kMusic = 3, kFlash = 4, kVideo = 5 };
inline constexpr int kKindCount = 6;

struct KindInfo {
  const char* label;        // check box text
  const char* folder;       // kind folder below the mode or site folder
  const char* dotted_list;  // link scan (nullptr: none)
  const char* bare_list;    // worker (nullptr: none)
};

inline constexpr std::array<KindInfo, kKindCount> kKinds = {{
    {"网页", "css", kPageSupportList, kSupportExtensionList},
    {"文本", "text", nullptr, nullptr},
    {"图片", "picture", kPictureList, kPictureExtensionList},
    {"音乐", "music", kMusicList, kMusicExtensionList},
    {"动画", "flash", kFlashExtension, kFlashBareExtension},
    {"视频", "movie", kVideoList, kVideoExtensionList},
}};

// Kind folders are created in this order: text, picture, music, flash, movie, css.
inline constexpr std::array<Kind, kKindCount> kFolderCreationOrder = {kText, kPictures, kMusic, kFlash, kVideo, kPages};

}  // namespace pagehaul
