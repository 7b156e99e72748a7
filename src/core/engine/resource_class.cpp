/*
 * Sorts a file by its extension and derives from that class the kind that governs it and the
 * folder it is saved in; the folder in turn decides which naming pattern applies. A separate step
 * turns a saved path into a link. Results depend only on the arguments and constant tables, so
 * callers at different stages get the same answer for the same file.
 */
#include "engine/resource_class.h"

#include "base/format.h"
#include "base/matching.h"
#include "engine/save_paths.h"

namespace pagehaul {

namespace {
bool is_in(std::string_view extension, const char* list) {
  if (extension.empty()) return false;
  // A string_view need not end in a null, and prefix_match is given a C string, hence the copy.
  const std::string subject(extension);
  return prefix_match(subject.c_str(), list) == -1;
}
}  // namespace

// The first list that holds the extension wins, so the order of these tests decides for one that
// stands in several lists.
FileClass file_class_of(std::string_view extension) {
  if (is_in(extension, kMusicExtensionList)) return FileClass::kMusic;
  if (is_in(extension, kFlashBareExtension)) return FileClass::kFlash;
  if (is_in(extension, kVideoExtensionList)) return FileClass::kVideo;
  if (is_in(extension, kPictureExtensionList)) return FileClass::kPicture;
  if (is_in(extension, kSupportExtensionList)) return FileClass::kSupport;
  return FileClass::kNone;
}

Kind kind_of(FileClass c) {
  switch (c) {
    case FileClass::kPicture:
      return kPictures;
    case FileClass::kMusic:
      return kMusic;
    case FileClass::kFlash:
      return kFlash;
    case FileClass::kVideo:
      return kVideo;
    case FileClass::kSupport:
    case FileClass::kNone:
      // Without a default case, a compiler that checks enum switches can point out a class added
      // later.
      break;
  }
  return kPages;
}

const char* kind_folder_of(FileClass c, bool from_stylesheet) {
  // A picture named by a stylesheet gets the kPages folder here, although kind_of still answers
  // kPictures for it.
  if (from_stylesheet || c == FileClass::kSupport || c == FileClass::kNone) return kKinds[kPages].folder;
  return kKinds[kind_of(c)].folder;
}

std::string resource_file_name(const EffectiveSettings& settings, const char* kind_folder, int16_t number,
                               std::string_view file_name, std::string_view extension) {
  std::string name;
  // Compares the folder's text, not its pointer. With default name "pic", number 7 and "a.jpg",
  // the pictures folder gives "pic_7.jpg"; any other folder gives "7_a.jpg".
  if (std::string_view(kind_folder) == kKinds[kPictures].folder && !settings.picture_default_name.empty())
    name = format("%s_%d.%s", settings.picture_default_name.c_str(), number, std::string(extension).c_str());
  else
    name = format("%d_%s", number, std::string(file_name).c_str());
  return safe_component(name);
}

std::string local_reference(std::string_view relative_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(relative_path.size());
  for (const char ch : relative_path) {
    // Where char is signed, a byte above 127 would be negative and its shifted value would index
    // outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(ch);
    } else {
      // Byte 0xE4 becomes "%E4". A percent sign is encoded too, as "%25", so encoding a path twice
      // would break the link.
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace pagehaul
