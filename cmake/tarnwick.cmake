# Helpers, one per kind of target.
#
#   tarnwick_library(NAME [DEPS dep...] [LABELS label...])
#     A static library from every .cc in the calling directory except tests,
#     benchmarks and fuzzers; when the directory holds *_test.cc files they
#     become the test program NAME_test, registered with CTest (its cases
#     carry LABELS), and each STEM_fuzz.cc becomes the fuzz replay program
#     STEM_fuzz.
#   tarnwick_test(NAME SOURCES src... [DEPS dep...] [LABELS label...])
#     LABELS "threads" marks a program whose cases start threads.
#   tarnwick_benchmark(NAME SOURCES src... [DEPS dep...])
#   tarnwick_fuzzer(NAME SOURCES src... [DEPS dep...])
#     A fuzz target built as a replay program: it runs the corpus in
#     fuzz/corpus/NAME and a fixed number of generated inputs.

include(GoogleTest)
set(TARNWICK_SOURCE_ROOT ${CMAKE_SOURCE_DIR})

function(tarnwick_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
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
    tarnwick_test(${name}_test SOURCES ${_tests} DEPS ${name} LABELS ${ARG_LABELS})
  endif()
  file(GLOB _fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cc)
  foreach(_f IN LISTS _fuzzers)
    get_filename_component(_stem ${_f} NAME_WE)
    tarnwick_fuzzer(${_stem} SOURCES ${_f} DEPS ${name})
  endforeach()
endfunction()

function(tarnwick_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} testing GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TARNWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TARNWICK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(_properties ENVIRONMENT "TARNWICK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(ARG_LABELS)
    list(APPEND _properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${_properties})
endfunction()

function(tarnwick_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE TARNWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

function(tarnwick_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cc)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  add_test(NAME ${name}
    COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name} --generated=2000)
endfunction()
