// The cost of a ticket replacement (temporary file, two device flushes,
// exchange, read-back and hash of the displaced bytes) beside the floor of
// one plain write and flush of the same 4 KiB into an open file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "testing/temp_dir.h"

namespace {

using tarnwick::core::storage::atomic_replace_with_seams;
using tarnwick::core::storage::atomic_write;
using tarnwick::core::storage::content_hash;

std::string ticket_of(char fill) {
  std::string text = "---\nid: 5d0b1c2e-0000-4000-8000-000000000000\ntitle: Benchmark\n---\n";
  while (text.size() < 4096) text += std::string(63, fill) + "\n";
  text.resize(4096);
  return text;
}

void BM_AtomicReplace4K(benchmark::State& state) {
  tarnwick::testing::TempDir dir;
  std::filesystem::create_directory(dir / "TW-1a");
  const auto target = dir / "TW-1a" / "ticket.md";
  const std::string versions[2] = {ticket_of('a'), ticket_of('b')};
  // Both hashes are computed ahead of the loop, which keeps this hashing out of the measured time.
  const std::string hashes[2] = {content_hash(versions[0]), content_hash(versions[1])};
  if (!atomic_write("Saving ticket", target, versions[0]).ok()) std::abort();
  int current = 0;
  for (auto _ : state) {
    const int next = 1 - current;
    // The expected hash must be that of the bytes now on disk, so current moves on only after a
    // successful replacement. The first pass writes version 1 over version 0, the second writes
    // version 0 back.
    if (!atomic_replace_with_seams(target, versions[next], hashes[current], {}).ok()) {
      state.SkipWithError("replacement failed");
      break;
    }
    current = next;
  }
  state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_AtomicReplace4K)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PlainWriteFsync4K(benchmark::State& state) {
  tarnwick::testing::TempDir dir;
  const auto path = dir / "ticket.md";
  const std::string bytes = ticket_of('a');
  // Opened once, outside the loop, so that only the write and the flush are timed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  for (auto _ : state) {
    // Writing at offset 0 each time overwrites the same 4096 bytes, so the file does not grow. A
    // short write counts as a failure.
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_PlainWriteFsync4K)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
