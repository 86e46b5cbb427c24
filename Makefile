# Thin wrapper over the CMake presets.
#   make build  installs what is missing and builds the two programs (the command line tool and the
#               desktop program in its bundle): what the demo runs, and none of the tests
#   make run    make build, then runs the command line tool on a demo project and opens the desktop
#               program on it
#   make test   installs what is missing, builds everything (tests, fuzz replays, benchmarks), and runs
#               every test (plain, ASan+UBSan, TSan; scripts/test.sh compiles each pass while the one
#               before it runs its tests)
#   make web-demo  builds the browser test host and opens the page in Chromium on a demo project
#   make bench  builds, then runs every benchmark and the command line benchmarks
#               (BENCH_SIZES="100 1000" picks the ticket counts of the latter)
#   make fuzz   builds every fuzz target as a libFuzzer program (clang, ASan, UBSan, leak check) and runs
#               each for FUZZ_SECONDS (default 60) over a copy of its corpus; FUZZ_TARGETS="a_fuzz b_fuzz"
#               runs only those (scripts/fuzz.sh)
.PHONY: setup build run web-demo test build-programs build-default build-asan build-tsan test-default test-asan \
	test-tsan format-check layer-check thread-safety-check bench fuzz clean

setup:
	bash scripts/setup.sh

build: setup build-programs

run: build
	bash scripts/demo.sh build/default

web-demo: setup
	cmake --preset default
	bash scripts/web-demo.sh build/default

test: setup format-check layer-check thread-safety-check
	bash scripts/test.sh

# The programs alone: a fresh clone's first `make run` builds no test
# program, fuzz replay or benchmark, which are most of the build's steps.
build-programs:
	cmake --preset default
	cmake --build --preset default --target tarnwick tarnwick-desktop

# Everything the default preset declares: what the plain pass tests.
build-default:
	cmake --preset default
	cmake --build --preset default

test-default: build-default
	ctest --preset default

build-asan:
	cmake --preset asan
	cmake --build --preset asan

# The archive paced just above the stall rate under the one-second window
# runs in the plain pass only: a sanitized client starved of its core for a
# second on a small machine is cut, which says nothing of the code. The same
# case under the real ten-second window runs here too.
test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --preset asan -E 'ArchiveSlowButSteady '

build-tsan:
	cmake --preset tsan
	cmake --build --preset tsan --target threaded_tests

test-tsan:
	bash scripts/test-tsan.sh

format-check:
	bash scripts/check-format.sh

layer-check:
	bash scripts/check-layers.sh

# clang's lock analysis over the files that use support/mutex.h.
thread-safety-check:
	bash scripts/check-thread-safety.sh

bench: setup build-default
	bash scripts/bench.sh build/default $(BENCH_SIZES)

FUZZ_SECONDS ?= 60
fuzz: setup
	bash scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
