# Build helpers shared by every module: compile flags, libraries, tests, benchmarks and fuzz harnesses.

# Leaks inside the system's GL driver, SDL and X libraries that the tests cannot free; nothing of ours.
set(ZANDREL_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)
set(ZANDREL_GL_TEST_SUPPORT ${CMAKE_CURRENT_LIST_DIR}/gl_test_support.cpp)

# Flags every target of ours gets. Floating point stays deterministic: no contraction into FMA.
add_library(zandrel_flags INTERFACE)
target_compile_options(zandrel_flags INTERFACE
  -Wall -Wextra -Wpedantic -Werror -ffp-contract=off -fno-fast-math)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A name that hides another and a conversion that may lose a value are errors: the answer is a
  # rename, or a cast where the narrowing is meant. g++ only, which builds everything the test command
  # runs; clang's -Wconversion also counts every signed/unsigned mix and would fail the fuzz build.
  target_compile_options(zandrel_flags INTERFACE -Wshadow -Wconversion)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 at -O2 and above reports overlapping copies inside std::string concatenation that cannot
  # happen (a known false positive of its -Wrestrict); as an error it breaks Release builds of plain code.
  target_compile_options(zandrel_flags INTERFACE -Wno-restrict)
endif()
if(ZANDREL_FUZZ)
  # Coverage instrumentation for every library, so the fuzzer sees inside the code it feeds.
  target_compile_options(zandrel_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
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

# zandrel_tests(<name> LABEL <label> DEPS <deps>... [GL_DEPS <deps>...])
# One GoogleTest executable from tests/**/*.cpp; each test case becomes a ctest test carrying the label.
# Tests that need a display and a GL context live in gl_tests/**/*.cpp and form a second executable,
# <name>_gl_tests, labelled "gl" (they run under Xvfb, with the LeakSanitizer suppressions for the
# system's GL, SDL and X libraries). GL_DEPS are linked into that executable only. GL_ALONE is a GoogleTest
# filter of gl tests that run with no other test beside them: they read the X server's keyboard focus or a
# window's pixels on screen, which another test's window takes or covers when it maps on the same display.
function(zandrel_tests name)
  if(NOT ZANDREL_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL;GL_ALONE" "DEPS;GL_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(srcs)
    add_executable(${name}_tests ${srcs})
    target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${name}_tests PRIVATE zandrel_flags ${A_DEPS} GTest::gmock GTest::gtest_main)
    # Tests that open SDL without a display (gamepads, the headless window) meet the same system
    # libraries' process-lifetime allocations as the gl tests.
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES LABELS "${A_LABEL}"
                 ENVIRONMENT "LSAN_OPTIONS=suppressions=${ZANDREL_LSAN_SUPPRESSIONS}")
  endif()
  file(GLOB_RECURSE gl_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gl_tests/*.cpp)
  if(gl_srcs)
    add_executable(${name}_gl_tests ${gl_srcs} ${ZANDREL_GL_TEST_SUPPORT})
    target_include_directories(${name}_gl_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gl_tests)
    target_link_libraries(${name}_gl_tests PRIVATE zandrel_flags ${A_DEPS} ${A_GL_DEPS}
                                                   GTest::gmock GTest::gtest_main)
    # No leak check here: at exit LeakSanitizer stops every thread, and with Mesa's and SDL's threads
    # winding down its tracer itself crashes now and then (after a passed test). The same code's heap is
    # leak-checked by the headless tests; what these add is drawing.
    set(gl_environment "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
    # A filter of only a minus sign leaves every test in.
    gtest_discover_tests(${name}_gl_tests
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      TEST_FILTER "-${A_GL_ALONE}"
      PROPERTIES LABELS gl ENVIRONMENT "${gl_environment}")
    if(A_GL_ALONE)
      gtest_discover_tests(${name}_gl_tests
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        TEST_FILTER "${A_GL_ALONE}"
        PROPERTIES LABELS gl ENVIRONMENT "${gl_environment}" RUN_SERIAL TRUE)
    endif()
  endif()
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
# fuzz/corpus/<name>/ and of fuzz/regressions/<name>/ (past crash inputs) to the harness, and the replay
# runs as a test under the label "fuzz".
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
               COMMAND fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}
                                    ${CMAKE_CURRENT_SOURCE_DIR}/regressions/${name})
      set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz)
    endif()
  endif()
endfunction()

# zandrel_embed(<target> <symbol> <file>)
# Builds the bytes of <file> (relative to the calling directory, or absolute; it may be generated by
# the build) into <target> with the assembler's .incbin, which costs no compile time for large files.
# Code reads them through the generated header <zandrel_embedded/<symbol>.hpp>:
#   std::string_view zandrel_embedded::<symbol>();
# The object is rebuilt whenever the file changes (the assembler is not run through ccache).
enable_language(ASM)
set(ZANDREL_EMBED_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})
function(zandrel_embed target symbol file)
  if(NOT symbol MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "zandrel_embed: '${symbol}' is not a valid symbol name")
  endif()
  get_filename_component(ZANDREL_EMBED_FILE "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(ZANDREL_EMBED_FILE_NAME "${file}" NAME)
  set(ZANDREL_EMBED_SYMBOL ${symbol})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/zandrel_embedded)
  configure_file(${ZANDREL_EMBED_TEMPLATES}/embed.S.in ${dir}/src/${symbol}.S @ONLY)
  configure_file(${ZANDREL_EMBED_TEMPLATES}/embed.hpp.in ${dir}/include/zandrel_embedded/${symbol}.hpp @ONLY)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "zandrel_embed: ${target} needs sources of its own")
  endif()
  set_source_files_properties(${dir}/src/${symbol}.S PROPERTIES OBJECT_DEPENDS ${ZANDREL_EMBED_FILE})
  target_sources(${target} PRIVATE ${dir}/src/${symbol}.S)
  target_include_directories(${target} PRIVATE ${dir}/include)
endfunction()

# simdjson's package target compiles its users with SIMDJSON_THREADS_ENABLED, which changes the layout
# of its parser; a target that links the bare library name compiles without it, and one program then
# holds two layouts of one class (a crash in the parser's destructor). Fails the configuration when any
# target links simdjson other than through simdjson::simdjson.
function(zandrel_check_simdjson_links dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    set(libs "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface_libs ${target} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs interface_libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib MATCHES "^(-l)?simdjson$" OR lib MATCHES "libsimdjson[^/]*$")
        message(FATAL_ERROR "${target} links '${lib}': link simdjson::simdjson, which carries its compile "
                            "definitions, so that every user of the parser sees one layout of it")
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    zandrel_check_simdjson_links(${subdir})
  endforeach()
endfunction()
