// What checking and unpacking a 50 MB update archive cost, against the floor
// of reading the same bytes from a file and of hashing them with SHA-256.
// Two archives: one 50 MB file, and 5,000 files of 10 kB. The content is
// random, so gzip barely shrinks it and the archive is about 50 MB too.
//
// Each benchmark reports `rss_growth_MiB`: how far the process's peak
// resident memory rose while it ran, above what the archive itself already
// takes. The archive is held once; verifying and unpacking read it in place.
// After the runs, the ratios of verify and unpack_and_check to read and to
// SHA-256 are printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bundle_replace/archive_writer_test_support.h"
#include "bundle_replace/unpack.h"
#include "support/random.h"
#include "testing/temp_dir.h"
#include "update_client/minisign.h"
#include "update_client/minisign_keys_test_support.h"

namespace {

namespace uc = tarnwick::update_client;

constexpr size_t kTotalBytes = 50'000'000;
constexpr size_t kPiece = 64 * 1024;  // what the download hands on at a time

std::string random_bytes(size_t size, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string out(size, '\0');
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t word = rng();
    std::memcpy(out.data() + i, &word, 8);
  }
  return out;
}

std::string make_archive(size_t files) {
  using tarnwick::bundle_replace::test_support::dir;
  using tarnwick::bundle_replace::test_support::Entry;
  using tarnwick::bundle_replace::test_support::file;
  tarnwick::bundle_replace::test_support::ArchiveWriter writer;
  writer.add(dir("Tarnwick.app"));
  writer.add(dir("Tarnwick.app/Contents"));
  writer.add(file("Tarnwick.app/Contents/Info.plist", "<plist/>"));
  writer.add(dir("Tarnwick.app/Contents/MacOS"));
  writer.add(Entry{"Tarnwick.app/Contents/MacOS/tarnwick-desktop", "file", "#!/bin/sh\n", "", 0755});
  writer.add(dir("Tarnwick.app/Contents/Resources"));
  const size_t each = kTotalBytes / files;
  for (size_t i = 0; i < files; ++i) {
    if (files > 1 && i % 100 == 0) writer.add(dir("Tarnwick.app/Contents/Resources/d" + std::to_string(i / 100)));
    const std::string folder = files > 1 ? "/d" + std::to_string(i / 100) : "";
    writer.add(file("Tarnwick.app/Contents/Resources" + folder + "/f" + std::to_string(i), random_bytes(each, i + 1)));
  }
  std::string bytes = writer.finish();
  if (!writer.error().empty()) std::abort();
  return bytes;
}

// An archive with its signature and the key that checks it, made with
// libsodium the way minisign makes them (prehashed form).
struct Signed {
  std::string archive;
  std::filesystem::path file;
  uc::PublicKey key;
  uc::Signature signature;
};

Signed sign(std::string archive, const std::filesystem::path& file) {
  Signed s;
  s.archive = std::move(archive);
  const tarnwick::update_client::test_support::MinisignKeys keys;
  s.key = std::get<uc::PublicKey>(uc::parse_public_key_file(keys.public_key_file()));
  s.signature = std::get<uc::Signature>(uc::parse_signature_file(keys.sign(s.archive, "version:0.5.0")));
  FILE* out = std::fopen(file.c_str(), "wb");
  std::fwrite(s.archive.data(), 1, s.archive.size(), out);
  std::fclose(out);
  s.file = file;
  return s;
}

tarnwick::testing::TempDir& work() {
  static tarnwick::testing::TempDir dir;
  return dir;
}

// Index 0: one file; 1: 5,000 files.
const Signed& fixture(int64_t kind) {
  static const Signed one = sign(make_archive(1), work() / "one.tar.gz");
  static const Signed many = sign(make_archive(5000), work() / "many.tar.gz");
  return kind == 0 ? one : many;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Fixture first, so that its memory is not counted as the benchmark's.
template <typename Body>
void measured(benchmark::State& state, Body body) {
  const Signed& s = fixture(state.range(0));
  const double before = peak_rss_mib();
  for (auto _ : state) body(state, s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.archive.size()));
  state.counters["archive_MB"] = static_cast<double>(s.archive.size()) / 1e6;
  state.counters["rss_growth_MiB"] = peak_rss_mib() - before;
}

void BM_Read(benchmark::State& state) {
  std::string buffer;
  measured(state, [&buffer](benchmark::State&, const Signed& s) {
    buffer.resize(s.archive.size());
    const int fd = ::open(s.file.c_str(), O_RDONLY | O_CLOEXEC);
    size_t at = 0;
    while (at < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + at, buffer.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  });
}

void BM_Sha256(benchmark::State& state) {
  measured(state, [](benchmark::State&, const Signed& s) {
    benchmark::DoNotOptimize(tarnwick::support::sha256_hex(s.archive));
  });
}

// As the download does it: the hash fed piece by piece, then the two
// signature checks.
void BM_Verify(benchmark::State& state) {
  measured(state, [](benchmark::State& st, const Signed& s) {
    std::optional<uc::ArchiveVerifier> verifier = uc::ArchiveVerifier::start(s.key, s.signature, "version:0.5.0");
    const std::string_view bytes = s.archive;
    for (size_t at = 0; at < bytes.size(); at += kPiece) verifier->update(bytes.substr(at, kPiece));
    if (!verifier->finish(bytes)) st.SkipWithError("the signature did not verify");
  });
}

void BM_UnpackAndCheck(benchmark::State& state) {
  int round = 0;
  measured(state, [&round](benchmark::State& st, const Signed& s) {
    const std::filesystem::path destination = work() / ("unpack-" + std::to_string(round++));
    std::filesystem::create_directory(destination);
    if (!tarnwick::bundle_replace::unpack_and_check(s.archive, destination).ok()) st.SkipWithError("unpack failed");
    st.PauseTiming();
    std::filesystem::remove_all(destination);
    st.ResumeTiming();
  });
}

BENCHMARK(BM_Read)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verify)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackAndCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps each run's mean time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratios() const {
    for (const char* arg : {"0", "1"}) {
      const std::string shape = std::string(arg) == "0" ? "one file" : "5,000 files";
      const auto time = [&](const char* name) {
        const auto it = times_.find(std::string(name) + "/" + arg);
        return it == times_.end() ? 0.0 : it->second;
      };
      const double read = time("BM_Read");
      const double sha = time("BM_Sha256");
      for (const char* name : {"BM_Verify", "BM_UnpackAndCheck"}) {
        if (time(name) == 0 || read == 0 || sha == 0) continue;
        std::printf("%s, %s: %.2f x reading, %.2f x SHA-256\n", shape.c_str(), name, time(name) / read,
                    time(name) / sha);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  std::printf("peak resident memory of the process: %.1f MiB\n", peak_rss_mib());
  benchmark::Shutdown();
  return 0;
}
