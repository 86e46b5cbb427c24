// Unpacking an update archive into a staging folder, and checking that
// what came out is an application bundle that stays within itself.
//
// The archive is a gzip-compressed tar (a plain tar is refused, as is any
// other compression), read from memory as it is: the bytes are never
// copied. Entries are checked by EntryRules before anything is written, and
// written relative to the destination without following any link on the
// way: an entry whose folder is a link (even one pointing inside) is
// refused, so nothing lands outside the destination. Regular files, folders,
// symbolic and hard links are unpacked; FIFOs, devices and sockets are
// refused. Files keep their permission bits (all twelve) and modification
// time; owners and extended attributes are not restored; a file already
// present is replaced. Folders get their bits and time at the end, deepest
// first, so that a read-only folder does not block its own entries.
//
// Once every entry is on disk, each symbolic link is resolved through the
// links on its way (a part that does not exist is taken as written) and must
// land inside the bundle folder. Then the bundle must hold
// Contents/Info.plist (a file, links followed) and a Contents/MacOS folder
// with at least one file in it, and no file there may be an ELF executable
// built for another machine than this program (elf_target.h); a program
// that does not know its own machine accepts no bundle.
//
// Errors carry the step Unpack or Check (see step.h). The destination is
// left as it is on failure: the caller removes it. Call from one thread per
// destination.
#ifndef TARNWICK_BUNDLE_REPLACE_UNPACK_H_
#define TARNWICK_BUNDLE_REPLACE_UNPACK_H_

#include <filesystem>
#include <optional>
#include <string_view>

#include "bundle_replace/elf_target.h"
#include "core/error/result.h"

namespace tarnwick::bundle_replace {

// Unpacks `archive` into the existing folder `destination` and returns the
// path of the bundle in it (the destination joined with the archive's root).
// Its ELF executables must be built for `machine` (this program's); when
// that is not known, every bundle is refused at Check.
Result<std::filesystem::path> unpack_and_check(std::string_view archive, const std::filesystem::path& destination,
                                               const std::optional<ElfTarget>& machine = running_elf_target());

}  // namespace tarnwick::bundle_replace

#endif  // TARNWICK_BUNDLE_REPLACE_UNPACK_H_
