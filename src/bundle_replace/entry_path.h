// The rules every entry of an update archive must pass before it is
// unpacked: where its path points and where its link may point.
//
// Paths are split into components as the system splits them: repeated
// separators, a trailing separator and a "." after the first component are
// dropped. Every component of an entry's path must be a plain name (no
// root, no leading ".", no ".."), and none may be an AppleDouble companion
// ("._" and more). The first entry's first component is the archive's root
// (the bundle folder); every later entry must begin with it.
//
// A hard link's target is a path of the same kind beginning with the root. A
// symbolic link's target is walked with a depth that starts at the number of
// the entry's components minus 2 (0 for fewer): a name adds 1, ".." takes 1
// and may not go below 0, and an absolute target is refused. So a link may
// point anywhere in the root folder, the root included, and nowhere above
// it. Two links that pass this each may still escape together (one leading
// to the other); the unpack checks where links resolve once all are on disk.
//
// Pure: nothing here touches the disk.
#ifndef TARNWICK_BUNDLE_REPLACE_ENTRY_PATH_H_
#define TARNWICK_BUNDLE_REPLACE_ENTRY_PATH_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::bundle_replace {

inline constexpr std::string_view kNotPlain = "is not a plain relative path";
inline constexpr std::string_view kAppleDouble = "is an AppleDouble file";
inline constexpr std::string_view kEmpty = "is empty";
inline constexpr std::string_view kOutsideBundle = "is outside the bundle";
inline constexpr std::string_view kLinksOutside = "links outside the bundle";
inline constexpr std::string_view kSpecialFile = "is a special file";
inline constexpr std::string_view kThroughLink = "writes through a link";

struct Component {
  enum class Kind { kRoot, kCurrent, kParent, kName };
  Kind kind = Kind::kName;
  std::string_view name;  // for kName
  friend bool operator==(const Component&, const Component&) = default;
};

// The components of a path, as the system splits it.
std::vector<Component> split_components(std::string_view path);

enum class LinkKind { kNone, kHard, kSymbolic };

// Checks entries in archive order and remembers the root.
class EntryRules {
 public:
  // Nothing when the entry may be unpacked; otherwise the reason (one of the
  // constants above), to be written after the entry's path.
  std::optional<std::string_view> refusal(std::string_view path, LinkKind link, std::string_view target);

  // The root once the first entry set it.
  const std::optional<std::string>& root() const { return root_; }

 private:
  std::optional<std::string> root_;
};

// The plain names of an accepted entry's path (after refusal said nothing).
std::vector<std::string> names_of(std::string_view path);

}  // namespace tarnwick::bundle_replace

#endif  // TARNWICK_BUNDLE_REPLACE_ENTRY_PATH_H_
