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

const std::optional<ElfTarget>& running_elf_target() {
  static const std::optional<ElfTarget> target = elf_target_of("/proc/self/exe");
  return target;
}

}  // namespace tarnwick::bundle_replace
