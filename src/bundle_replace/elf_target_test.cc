/*
 * Checks the header reader on hand-made byte strings, then compares what the compiler knows of the
 * running program with what its executable on disk states. The first test opens no files: a helper
 * builds the twenty bytes the reader asks for, and a table sets inputs that must give a target
 * beside ones that must give none. The second reads /proc/self/exe, so it needs a system with
 * /proc and a machine the built-in list knows.
 */
#include "bundle_replace/elf_target.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnwick::bundle_replace {
namespace {

// An identification of `word_class` and `byte_order`, then e_type and
// e_machine as the two given bytes.
std::string header(uint8_t word_class, uint8_t byte_order, char first, char second) {
  std::string bytes = std::string(ELFMAG, SELFMAG) + static_cast<char>(word_class) + static_cast<char>(byte_order);
  // Pads the identification to 16 bytes, which puts the two machine bytes at offsets 18 and 19,
  // where the reader looks.
  bytes.resize(EI_NIDENT, '\0');
  // The length is passed because the literal holds a NUL, which would otherwise end the string
  // after one byte.
  return bytes + std::string("\x02\x00", 2) + first + second;
}

TEST(ElfTargetTest, ReadsTheClassByteOrderAndMachineOfAHeader) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<ElfTarget> expected;
  };
  const Case cases[] = {
      {"x86-64", header(ELFCLASS64, ELFDATA2LSB, 0x3e, 0x00), ElfTarget{ELFCLASS64, ELFDATA2LSB, EM_X86_64}},
      {"AArch64", header(ELFCLASS64, ELFDATA2LSB, 0xb7, 0x00), ElfTarget{ELFCLASS64, ELFDATA2LSB, EM_AARCH64}},
      {"32-bit ARM", header(ELFCLASS32, ELFDATA2LSB, 0x28, 0x00), ElfTarget{ELFCLASS32, ELFDATA2LSB, EM_ARM}},
      // Big-endian: the machine's high byte comes first.
      {"s390x", header(ELFCLASS64, ELFDATA2MSB, 0x00, 0x16), ElfTarget{ELFCLASS64, ELFDATA2MSB, EM_S390}},
      {"RISC-V", header(ELFCLASS64, ELFDATA2LSB, 0xf3, 0x00), ElfTarget{ELFCLASS64, ELFDATA2LSB, EM_RISCV}},
      {"a script", "#!/bin/sh\nexec tarnwick-desktop \"$@\"\n", std::nullopt},
      {"cut before the machine", header(ELFCLASS64, ELFDATA2LSB, 0x3e, 0x00).substr(0, EI_NIDENT + 3), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(elf_target_of_header(c.bytes), c.expected) << c.name;
}

TEST(ElfTargetTest, TheRunningProgramStatesItsOwn) {
  const std::optional<ElfTarget> here = running_elf_target();
  // ASSERT, since the lines below dereference `here`.
  ASSERT_TRUE(here.has_value());
  // What the build knows is what its executable says.
  EXPECT_EQ(here, elf_target_of("/proc/self/exe"));
  EXPECT_EQ(here->word_class, sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32);
#if defined(__x86_64__)
  EXPECT_EQ(here->machine, EM_X86_64);
#elif defined(__aarch64__)
  EXPECT_EQ(here->machine, EM_AARCH64);
#endif
  EXPECT_EQ(elf_target_of("/nonexistent/program"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::bundle_replace
