// The machine an executable was built for, as its ELF header states it, and
// the running program's own.
//
// An update's signature says which release the archive is, not which
// machine it was built for, so the bundle is checked for that before it
// replaces anything: a bundle whose executables cannot run here would leave
// a program that does not start. Only the class (32 or 64 bits), the byte
// order and the machine number are compared; a file that is not ELF (a
// script, say) states nothing and is left to the other checks.
//
// Thread-safe.
#ifndef TARNWICK_BUNDLE_REPLACE_ELF_TARGET_H_
#define TARNWICK_BUNDLE_REPLACE_ELF_TARGET_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarnwick::bundle_replace {

struct ElfTarget {
  uint8_t word_class = 0;  // EI_CLASS: ELFCLASS32 or ELFCLASS64
  uint8_t byte_order = 0;  // EI_DATA: ELFDATA2LSB or ELFDATA2MSB
  uint16_t machine = 0;    // e_machine, read in that byte order

  friend bool operator==(const ElfTarget&, const ElfTarget&) = default;
};

// What the ELF header at the start of `bytes` states; none when `bytes` do
// not begin with a whole ELF identification and machine number.
std::optional<ElfTarget> elf_target_of_header(std::string_view bytes);

// What the file at `path` (links followed) states; none when it cannot be
// read or is not ELF.
std::optional<ElfTarget> elf_target_of(const std::filesystem::path& path);

// The running program's, as the compiler built it; none on a machine this
// file does not know, where no bundle can be checked.
std::optional<ElfTarget> running_elf_target();

}  // namespace tarnwick::bundle_replace

#endif  // TARNWICK_BUNDLE_REPLACE_ELF_TARGET_H_
