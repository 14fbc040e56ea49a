# Native tree: the builder, portable code, native tests, fuzz targets, benchmarks.
option(SW_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
option(SW_FUZZ "Build libFuzzer targets (clang only)" OFF)

add_compile_options(-Wall -Wextra -Werror)
if(SW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(CLI11 CONFIG QUIET)
find_package(nlohmann_json CONFIG QUIET)
# toml++ (Debian's libtomlplusplus-dev), used header-only: its package config would link
# the shared library, which the fuzz build could not instrument.
find_path(SW_TOMLPP_INCLUDE toml++/toml.h REQUIRED)

add_library(swcore STATIC ${SW_CORE_SOURCES})
target_include_directories(swcore PUBLIC ${CMAKE_SOURCE_DIR})

# The builder: every .cpp under builder/; builder/main.cpp holds main().
file(GLOB_RECURSE SW_BUILDER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/builder/*.cpp)
list(FILTER SW_BUILDER_SOURCES EXCLUDE REGEX ".*/builder/main\\.cpp$")
# The built-in catalogues, one file per language, built into the program: a new
# catalogue is a new file in builder/catalogues/.
file(GLOB SW_CATALOGUE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/builder/catalogues/*.toml)
set(SW_CATALOGUE_SOURCE ${CMAKE_BINARY_DIR}/generated/catalogue_files.cpp)
add_custom_command(OUTPUT ${SW_CATALOGUE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DOUT=${SW_CATALOGUE_SOURCE} -DNAME=kCatalogueFiles
          "-DFILES=${SW_CATALOGUE_FILES}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  DEPENDS ${SW_CATALOGUE_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  COMMENT "Embedding the built-in catalogues" VERBATIM)
list(APPEND SW_BUILDER_SOURCES ${SW_CATALOGUE_SOURCE})
add_library(swbuilder STATIC ${SW_BUILDER_SOURCES})
target_include_directories(swbuilder PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(swbuilder PUBLIC SW_VERSION="${PROJECT_VERSION}")
find_package(Threads REQUIRED)
target_link_libraries(swbuilder PUBLIC swcore ZLIB::ZLIB OpenSSL::Crypto deflate zopfli LibLZMA::LibLZMA
                      Threads::Threads)
target_include_directories(swbuilder SYSTEM PUBLIC ${SW_TOMLPP_INCLUDE})
target_compile_definitions(swbuilder PUBLIC TOML_HEADER_ONLY=1)
if(TARGET CLI11::CLI11)
  target_link_libraries(swbuilder PUBLIC CLI11::CLI11)
endif()
if(TARGET nlohmann_json::nlohmann_json)
  target_link_libraries(swbuilder PUBLIC nlohmann_json::nlohmann_json)
endif()

# The fuzz build instruments every library under test for the fuzzer's coverage (its
# runtime goes into the targets only), so that feedback comes from the code a target
# drives, not just from the target itself.
if(SW_FUZZ)
  target_compile_options(swcore PRIVATE -fsanitize=fuzzer-no-link)
  target_compile_options(swbuilder PRIVATE -fsanitize=fuzzer-no-link)
  # SHA-256's rounds have no branch the fuzzer learns from; unoptimised, with every loop
  # test traced, hashing a file took most of each run of the targets that check digests.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/core/codec/sha256.cpp
                              PROPERTIES COMPILE_OPTIONS "-O2;-fno-sanitize-coverage=trace-cmp")
endif()

add_executable(setwright ${CMAKE_SOURCE_DIR}/builder/main.cpp)
target_link_libraries(setwright PRIVATE swbuilder)

# Native unit tests: every .cpp under tests/unit/ in one GoogleTest program.
file(GLOB_RECURSE SW_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(unit_tests ${SW_UNIT_TESTS})
target_link_libraries(unit_tests PRIVATE swbuilder GTest::gtest GTest::gtest_main)
target_compile_definitions(unit_tests PRIVATE
  SW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SW_BINARY_DIR="${CMAKE_BINARY_DIR}")
include(GoogleTest)
gtest_discover_tests(unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

# Tests that drive the builder as a command.
file(GLOB SW_CLI_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cli/*.sh)
foreach(t ${SW_CLI_TESTS})
  get_filename_component(name ${t} NAME_WE)
  add_test(NAME cli.${name} COMMAND bash ${t} $<TARGET_FILE:setwright>)
  set_tests_properties(cli.${name} PROPERTIES LABELS unit)
endforeach()

# The sources laid out as .clang-format says (once: not again in the sanitizer tree).
if(NOT SW_SANITIZE)
  add_test(NAME lint.format COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/format-check.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(lint.format PROPERTIES LABELS unit)
  # No folder includes one above it: the order is the layers block of README.md.
  add_test(NAME lint.layers COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/layer-check.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(lint.layers PROPERTIES LABELS unit)
endif()

# The kit as a Debian package, built with the project's Makefile in the trees beside this
# one (once: not again in the sanitizer tree).
if(NOT SW_SANITIZE)
  add_test(NAME kit.package COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/kit_package.sh
           ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/..)
  set_tests_properties(kit.package PROPERTIES LABELS unit TIMEOUT 600 RUN_SERIAL TRUE)
endif()

# libFuzzer targets: fuzz/<name>.cpp each with LLVMFuzzerTestOneInput, linked with the
# builder and the core (a new target is one new file); seeds in fuzz/corpus/<name>/, words
# its input compares with in fuzz/<name>.dict when it has them. A
# short run over the seeds is part of the tests (label fuzz); `make fuzz` runs them all
# for a given time (scripts/fuzz.sh).
if(SW_FUZZ)
  file(GLOB SW_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(f ${SW_FUZZERS})
    get_filename_component(name ${f} NAME_WE)
    add_executable(fuzz_${name} ${f})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE swbuilder)
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
    set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    file(MAKE_DIRECTORY ${corpus})
    # New inputs go to a work folder in the build tree; the seeds stay as committed.
    set(work ${CMAKE_BINARY_DIR}/fuzz-work/${name})
    file(MAKE_DIRECTORY ${work})
    # A target's dictionary (fuzz/<name>.dict: words its input format compares with).
    set(dict)
    if(EXISTS ${CMAKE_SOURCE_DIR}/fuzz/${name}.dict)
      set(dict -dict=${CMAKE_SOURCE_DIR}/fuzz/${name}.dict)
    endif()
    add_test(NAME fuzz.${name} COMMAND fuzz_${name} -runs=20000 -max_total_time=10 -timeout=20 ${dict} ${work} ${corpus})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
  endforeach()
endif()

# Benchmarks (figures, never pass/fail).
file(GLOB SW_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
if(SW_BENCH)
  find_package(benchmark QUIET)
  add_executable(bench ${SW_BENCH})
  target_link_libraries(bench PRIVATE swbuilder)
  add_dependencies(bench setwright)  # the build figures run the command beside it
  if(TARGET benchmark::benchmark)
    target_link_libraries(bench PRIVATE benchmark::benchmark)
  endif()
endif()
# The decoder alone on a corpus file; the Win32 tree builds the same program.
add_executable(decode_bench ${CMAKE_SOURCE_DIR}/bench/decode/decode_bench.cpp)
target_link_libraries(decode_bench PRIVATE swcore)
