# Helpers, one per kind of target.
#
#   tarnwick_library(NAME [THREADED_TESTS] [DEPS dep...])
#     A static library from every .cc in the calling directory except tests,
#     benchmarks and fuzzers; when the directory holds *_test.cc files they
#     become the test program NAME_test, registered with CTest, and each
#     STEM_fuzz.cc becomes the fuzz replay program STEM_fuzz.
#     THREADED_TESTS marks NAME_test as THREADS below.
#   tarnwick_test(NAME SOURCES src... [DEPS dep...] [THREADS])
#     Compiled with TARNWICK_TEST_OPTIMIZATION (the presets set -O0) after
#     the build's own flags.
#     THREADS: the program starts threads (its own, or through the code it
#     tests: an engine, a watcher, an index rebuild, a parallel listing).
#     Every test of it carries the CTest label "threads", and the program is
#     part of the target `threaded_tests`. The ThreadSanitizer pass
#     (scripts/test-tsan.sh) builds that target and runs exactly the tests
#     with that label, and fails when a marked program is missing or runs no
#     test; so a new test program that starts threads only needs the mark.
#   tarnwick_benchmark(NAME SOURCES src... [DEPS dep...])
#   tarnwick_fuzzer(NAME SOURCES src... [DEPS dep...])
#     A fuzz target built as a replay program: it runs the corpus in
#     fuzz/corpus/NAME and a fixed number of generated inputs. With
#     TARNWICK_LIBFUZZER (the preset `fuzz`) it is a libFuzzer program
#     instead: linked with -fsanitize=fuzzer and without the replay main,
#     its test running the corpus once (-runs=0). Either way it is part of
#     the target `fuzzers`, and fuzzers.txt in the build folder lists one
#     per line: its name and its file.
#   tarnwick_finish_threaded_tests()
#     Called once, after every directory is added: defines `threaded_tests`
#     and writes threaded_tests.txt into the build folder (one line per
#     marked program: its name and its file).

include(GoogleTest)
set(TARNWICK_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
set(TARNWICK_THREADS_LABEL threads)
add_custom_target(fuzzers)

function(tarnwick_library name)
  cmake_parse_arguments(ARG "THREADED_TESTS" "" "DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  set(_sources "")
  set(_tests "")
  foreach(_f IN LISTS _all)
    if(_f MATCHES "_test\\.cc$")
      list(APPEND _tests ${_f})
    elseif(NOT _f MATCHES "_(bench|fuzz)\\.cc$")
      list(APPEND _sources ${_f})
    endif()
  endforeach()
  list(SORT _sources)
  if(NOT _sources)
    set(_sources ${CMAKE_SOURCE_DIR}/cmake/empty.cc)
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY TARNWICK_MODULES ${name})
  if(_tests)
    list(SORT _tests)
    set(_threads "")
    if(ARG_THREADED_TESTS)
      set(_threads THREADS)
    endif()
    tarnwick_test(${name}_test SOURCES ${_tests} DEPS ${name} ${_threads})
  endif()
  file(GLOB _fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cc)
  foreach(_f IN LISTS _fuzzers)
    get_filename_component(_stem ${_f} NAME_WE)
    tarnwick_fuzzer(${_stem} SOURCES ${_f} DEPS ${name})
  endforeach()
endfunction()

function(tarnwick_test name)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} testing GTest::gmock GTest::gtest_main)
  # Test code is compiled once and run for seconds: optimising it (the
  # testing library's templates above all) costs more than it ever saves,
  # most of all under the sanitizers.
  if(TARNWICK_TEST_OPTIMIZATION)
    target_compile_options(${name} PRIVATE ${TARNWICK_TEST_OPTIMIZATION})
  endif()
  # Under ASan and UBSan the test code is checked like any other, except for
  # the dynamic type check of its own member calls and casts (vptr): that
  # check makes up about a sixth of the sanitized build's compile time and
  # guards the tests' code, not the code they test, which keeps it.
  if(TARNWICK_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=vptr)
  endif()
  target_compile_definitions(${name} PRIVATE
    TARNWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TARNWICK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(_labels "")
  if(ARG_THREADS)
    set(_labels LABELS ${TARNWICK_THREADS_LABEL})
    set_property(GLOBAL APPEND PROPERTY TARNWICK_THREADED_TESTS ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TARNWICK_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${_labels})
endfunction()

function(tarnwick_finish_threaded_tests)
  get_property(_programs GLOBAL PROPERTY TARNWICK_THREADED_TESTS)
  add_custom_target(threaded_tests)
  set(_lines "")
  foreach(_program IN LISTS _programs)
    add_dependencies(threaded_tests ${_program})
    string(APPEND _lines "${_program} $<TARGET_FILE:${_program}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/threaded_tests.txt CONTENT "${_lines}")
  get_property(_fuzzers GLOBAL PROPERTY TARNWICK_FUZZERS)
  set(_lines "")
  foreach(_fuzzer IN LISTS _fuzzers)
    string(APPEND _lines "${_fuzzer} $<TARGET_FILE:${_fuzzer}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${_lines}")
endfunction()

function(tarnwick_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE TARNWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

function(tarnwick_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TARNWICK_FUZZERS ${name})
  if(TARNWICK_LIBFUZZER)
    # libFuzzer brings its own main: the target holds its entry point alone.
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(_replay -runs=0)
  else()
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cc)
    set(_replay --generated=2000)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  add_dependencies(fuzzers ${name})
  add_test(NAME ${name}
    COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name} ${_replay})
endfunction()
