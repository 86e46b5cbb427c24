#include "bundle_replace/elf_target.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "support/unique_fd.h"

namespace tarnwick::bundle_replace {
namespace {

// The identification and the two half-words after it (e_type, e_machine):
// the same place in every class.
constexpr size_t kHeaderBytes = EI_NIDENT + 4;

// The byte order and machine number this file is compiled for; 0 for one
// this list does not know (no ELF file states 0 for either).
constexpr uint8_t kBuiltByteOrder =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    ELFDATA2LSB;
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    ELFDATA2MSB;
#else
    0;
#endif
constexpr uint16_t kBuiltMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__i386__)
    EM_386;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__arm__)
        EM_ARM;
#elif defined(__riscv)
        EM_RISCV;
#elif defined(__powerpc64__)
        EM_PPC64;
#elif defined(__powerpc__)
        EM_PPC;
#elif defined(__s390__)
        EM_S390;
#elif defined(__mips__)
        EM_MIPS;
#elif defined(__loongarch__) && defined(EM_LOONGARCH)
        EM_LOONGARCH;
#else
        0;
#endif
// The class follows the pointer size: x32 and the other 32-bit ABIs of
// 64-bit machines make ELFCLASS32 files.
constexpr uint8_t kBuiltWordClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

}  // namespace

std::optional<ElfTarget> elf_target_of_header(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  ElfTarget target;
  target.word_class = static_cast<uint8_t>(bytes[EI_CLASS]);
  target.byte_order = static_cast<uint8_t>(bytes[EI_DATA]);
  const auto low = static_cast<uint8_t>(bytes[EI_NIDENT + 2]);
  const auto high = static_cast<uint8_t>(bytes[EI_NIDENT + 3]);
  target.machine = target.byte_order == ELFDATA2MSB ? static_cast<uint16_t>(low << 8 | high)
                                                    : static_cast<uint16_t>(high << 8 | low);
  return target;
}

std::optional<ElfTarget> elf_target_of(const std::filesystem::path& path) {
  // Non-blocking: what stands there may be a FIFO, which opens no data.
  support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  char header[kHeaderBytes];
  size_t got = 0;
  while (got < sizeof header) {
    const ssize_t n = ::read(fd.get(), header + got, sizeof header - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return elf_target_of_header(std::string_view(header, got));
}

// Taken from the compiler, not from the program's file: that file may be one
// its user cannot read (mode 0711), and a check that reads it would then
// check nothing.
std::optional<ElfTarget> running_elf_target() {
  if (kBuiltByteOrder == 0 || kBuiltMachine == 0) return std::nullopt;
  return ElfTarget{kBuiltWordClass, kBuiltByteOrder, kBuiltMachine};
}

}  // namespace tarnwick::bundle_replace
