# Build helpers shared by every module: compile flags, libraries, tests, benchmarks and fuzz harnesses.

# Flags every target of ours gets. Floating point stays deterministic: no contraction into FMA.
add_library(zandrel_flags INTERFACE)
target_compile_options(zandrel_flags INTERFACE
  -Wall -Wextra -Wpedantic -Werror -ffp-contract=off -fno-fast-math)
if(ZANDREL_SANITIZE)
  target_compile_options(zandrel_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zandrel_flags INTERFACE -fsanitize=address,undefined)
endif()

# zandrel_library(<target> [DEPS <public deps>...] [PRIVATE_DEPS <deps>...])
# A static library from src/**/*.cpp with include/ as its public header root; header-only when src/ is empty.
function(zandrel_library target)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC zandrel_flags ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE zandrel_flags ${A_DEPS})
  endif()
endfunction()

# zandrel_tests(<name> LABEL <label> DEPS <deps>...)
# One GoogleTest executable from tests/**/*.cpp; each test case becomes a ctest test carrying the label.
function(zandrel_tests name)
  if(NOT ZANDREL_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_tests ${srcs})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE zandrel_flags ${A_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS "${A_LABEL}")
endfunction()

# zandrel_bench(<name> DEPS <deps>...): bench/<name>.cpp as a Google Benchmark executable bench_<name>.
function(zandrel_bench name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE zandrel_flags ${A_DEPS} benchmark::benchmark_main)
endfunction()

# zandrel_fuzzer(<name> DEPS <deps>...): fuzz/<name>.cpp defines LLVMFuzzerTestOneInput.
# With ZANDREL_FUZZ (clang) it links libFuzzer; otherwise it links a replayer that feeds every file of
# fuzz/corpus/<name>/ to the harness, and the replay runs as a test under the label "fuzz".
function(zandrel_fuzzer name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE zandrel_flags ${A_DEPS})
  if(ZANDREL_FUZZ)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(fuzz_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/replay_main.cpp)
    if(ZANDREL_TESTS)
      add_test(NAME fuzz_replay_${name}
               COMMAND fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
      set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz)
    endif()
  endif()
endfunction()
