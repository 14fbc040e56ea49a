# Win32 tree: the setup program, the uninstaller, Win32 tests run under Wine, the GUI robot.
set(SW_NATIVE_BIN "" CACHE PATH "Native build tree (for the builder used by end-to-end tests)")
set(SW_KIT_DIR ${CMAKE_SOURCE_DIR}/out CACHE PATH "The kit folder: setwright, setup.exe, uninstall.exe")

add_compile_options(-Wall -Wextra -Werror)
# -fomit-frame-pointer: this target keeps the frame pointer by default; without it every
# function is smaller and the decoder's inner loop gets a seventh register (about 45 %
# faster under Wine).
# -flto: the lean code is optimised across files when a program is linked (setup.exe about
# 10 % smaller); its libraries hold only the compiler's intermediate form, so every
# program that links them links with -flto (an interface option of swcore_w32), the
# Win32 tests and benchmarks too: they run the code as the setup program gets it.
# -Oz: the size-first choices -Os leaves out (short encodings of constants and calls);
# 720 bytes less code in setup.exe. The hot loops below are compiled for speed.
# -mpreferred-stack-boundary=2: stack frames keep the 4-byte alignment Win32 guarantees
# instead of being padded to 16 around every call (the code uses no SSE, whose data would
# want more): 240 bytes less code in setup.exe.
# -malign-data=abi: tables and texts keep the alignment the ABI asks for, not 32 bytes for
# every array of 32 bytes or more (an aid to vector code, which these programs do not
# have): setup.exe's constants 260 bytes smaller, the uninstaller's 156.
set(SW_LEAN_FLAGS -Oz -mpreferred-stack-boundary=2 -malign-data=abi -fomit-frame-pointer -fno-exceptions -fno-rtti
    -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-threadsafe-statics -flto)
# -mno-accumulate-outgoing-args: a call pushes its arguments instead of storing them into
# room kept for them in the caller's frame (the target's default): setup.exe about 7 KB
# (12 %) smaller. GCC then needs the stack probe off, which is sound only while no frame
# passes a page (a larger one would step past the stack's guard page): -Wframe-larger-than
# makes one an error, at every compile and at the setup's link, where frames are merged.
# The uninstaller keeps the default: a few of its frames are larger (files and paths on
# the stack), and so is the memory decoder's (core/codec/memory_io.cpp, below).
set(SW_PUSH_FLAGS -mno-accumulate-outgoing-args -mno-stack-arg-probe -Wframe-larger-than=4000
    -Wvla)
# One partition: the programs are small, one job per link keeps a parallel build's load
# at its job count, and the whole program is optimised at once.
set(SW_LTO_LINK -flto -flto-partition=one)
set(SW_WIN_LIBS kernel32 user32 gdi32 comdlg32 advapi32 shell32 ole32 uuid version)
set(SW_RIG ${CMAKE_SOURCE_DIR}/rig/wine-test.sh)

# Portable core, compiled lean for the Windows programs.
add_library(swcore_w32 STATIC ${SW_CORE_SOURCES})
target_include_directories(swcore_w32 PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(swcore_w32 PRIVATE ${SW_LEAN_FLAGS} ${SW_PUSH_FLAGS})
target_link_options(swcore_w32 INTERFACE ${SW_LTO_LINK})
# Every installed byte is read back through the checksum: its loop, compiled for speed,
# runs three times as fast under Wine and costs no image size.
set_source_files_properties(${CMAKE_SOURCE_DIR}/core/codec/checksum.cpp
                            PROPERTIES COMPILE_OPTIONS -O2)
# The decoder's inner loop likewise: at -Os it keeps its input and output pointers on the
# stack; compiled for speed it decodes about 8 % faster under Wine for about 370 bytes of
# code (an optimize("O2") attribute on the function gains less than half of that).
set_source_files_properties(${CMAKE_SOURCE_DIR}/core/codec/inflate_fast.cpp
                            PROPERTIES COMPILE_OPTIONS "-O2;-falign-functions=1;-falign-jumps=1;-falign-loops=1;-falign-labels=1")
# Outside the link-time optimisation: with it, the linker (binutils 2.40, -fno-rtti) warns
# "no symbol for section" about the vtables of the memory source and sink in every link.
# Its frame holds a decoder (about 81 KB): it keeps the stack probe.
set_source_files_properties(${CMAKE_SOURCE_DIR}/core/codec/memory_io.cpp
                            PROPERTIES COMPILE_OPTIONS
                            "-fno-lto;-maccumulate-outgoing-args;-mstack-arg-probe;-Wno-frame-larger-than")

# The setup program's code as a library, so Win32 tests can link it; only the entry
# point stays outside.
file(GLOB_RECURSE SW_SETUP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/setup/*.cpp)
list(FILTER SW_SETUP_SOURCES EXCLUDE REGEX ".*/setup/startup/entry\\.cpp$")
add_library(setup_lib STATIC ${SW_SETUP_SOURCES})
target_include_directories(setup_lib PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/setup)
target_compile_options(setup_lib PRIVATE ${SW_LEAN_FLAGS} ${SW_PUSH_FLAGS})
target_link_libraries(setup_lib PUBLIC swcore_w32 ${SW_WIN_LIBS})

set(SW_LEAN_LINK -s -static -static-libgcc -Wl,--gc-sections -Wl,--disable-reloc-section
    -nostartfiles -Wl,-e,_Entry@0 -mwindows)
# The two programs carry no import lookup tables (a copy of their import lists the loader
# does without): the link puts them in a section of their own, which the step after the
# link empties; about 700 bytes of each file.
set(SW_IMPORT_LOOKUP_LINK -Wl,-T,${CMAKE_SOURCE_DIR}/cmake/import-lookup.ld)
set(SW_DROP_IMPORT_LOOKUP python3 ${CMAKE_SOURCE_DIR}/scripts/drop-import-lookup.py)

add_executable(setup ${CMAKE_SOURCE_DIR}/setup/startup/entry.cpp ${CMAKE_SOURCE_DIR}/setup/setup.rc)
target_compile_options(setup PRIVATE ${SW_LEAN_FLAGS} ${SW_PUSH_FLAGS})
target_link_options(setup PRIVATE ${SW_LEAN_LINK} ${SW_IMPORT_LOOKUP_LINK} ${SW_PUSH_FLAGS} -Werror)
target_link_libraries(setup PRIVATE setup_lib)
set_target_properties(setup PROPERTIES OUTPUT_NAME setup SUFFIX .exe
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/import-lookup.ld)
add_custom_command(TARGET setup POST_BUILD
  COMMAND ${SW_DROP_IMPORT_LOOKUP} $<TARGET_FILE:setup>
  COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/stub-check.sh $<TARGET_FILE:setup> 73728
  COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/imports-check.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:setup>
  VERBATIM)
# windres does not see what a script includes.
set_source_files_properties(${CMAKE_SOURCE_DIR}/setup/setup.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/setup/setup.ico;${CMAKE_SOURCE_DIR}/setup/setup.manifest")

# The uninstaller.
file(GLOB_RECURSE SW_UNINSTALL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/uninstall/*.cpp)
add_executable(uninstall ${SW_UNINSTALL_SOURCES} ${CMAKE_SOURCE_DIR}/uninstall/uninstall.rc)
target_include_directories(uninstall PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(uninstall PRIVATE ${SW_LEAN_FLAGS})
target_link_options(uninstall PRIVATE ${SW_LEAN_LINK} ${SW_IMPORT_LOOKUP_LINK})
set_target_properties(uninstall PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/import-lookup.ld)
target_link_libraries(uninstall PRIVATE swcore_w32 ${SW_WIN_LIBS})
add_custom_command(TARGET uninstall POST_BUILD
  COMMAND ${SW_DROP_IMPORT_LOOKUP} $<TARGET_FILE:uninstall>
  COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/imports-check.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:uninstall>
  VERBATIM)
set_source_files_properties(${CMAKE_SOURCE_DIR}/uninstall/uninstall.rc PROPERTIES OBJECT_DEPENDS
  ${CMAKE_SOURCE_DIR}/uninstall/uninstall.manifest)

# GoogleTest, cross-compiled from Debian's sources.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -Wno-error)
target_compile_options(gtest_main PRIVATE -Wno-error)

# The GUI robot: a library for test programs, plus a command-line front end.
add_library(robot STATIC ${CMAKE_SOURCE_DIR}/tools/robot/robot.cpp)
target_include_directories(robot PUBLIC ${CMAKE_SOURCE_DIR}/tools/robot)
target_link_libraries(robot PUBLIC user32 gdi32 kernel32)
add_executable(robot_cli ${CMAKE_SOURCE_DIR}/tools/robot/robot_cli.cpp)
target_link_libraries(robot_cli PRIVATE robot)
target_link_options(robot_cli PRIVATE -static)
set_target_properties(robot_cli PROPERTIES OUTPUT_NAME robot)
add_executable(sample_window WIN32 ${CMAKE_SOURCE_DIR}/tools/robot/sample_window.cpp)
target_link_options(sample_window PRIVATE -static)
target_link_libraries(sample_window PRIVATE user32 gdi32)

# Helper programs that tests start (markers, recorders, test DLLs): tests/win32/helpers/<name>.cpp.
file(GLOB SW_W32_HELPERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/helpers/*.cpp)
foreach(h ${SW_W32_HELPERS})
  get_filename_component(name ${h} NAME_WE)
  if(name MATCHES "_dll$")
    add_library(${name} SHARED ${h})
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_link_options(${name} PRIVATE -static -Wl,--kill-at)
  else()
    add_executable(${name} ${h})
    target_link_options(${name} PRIVATE -static)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${SW_WIN_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
endforeach()

# Win32 tests: each tests/win32/<name>.cpp is one GoogleTest program, run under Wine
# in a prefix of its own.
file(GLOB SW_W32_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/*.cpp)
foreach(t ${SW_W32_TESTS})
  get_filename_component(name ${t} NAME_WE)
  add_executable(w32_${name} ${t} ${CMAKE_SOURCE_DIR}/tests/win32/support/w32test.cpp)
  target_include_directories(w32_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/win32/support)
  target_link_libraries(w32_${name} PRIVATE setup_lib robot gtest gtest_main ${SW_WIN_LIBS})
  target_link_options(w32_${name} PRIVATE -static)
  target_compile_definitions(w32_${name} PRIVATE SW_TEST_NAME="${name}")
  # A line "// rig-options: ..." in the test's source passes options to the rig.
  file(STRINGS ${t} rig_line LIMIT_COUNT 1 REGEX "^// rig-options: ")
  string(REGEX REPLACE "^// rig-options: *" "" rig_options "${rig_line}")
  separate_arguments(rig_options)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${t})
  add_test(NAME win32.${name} COMMAND bash ${SW_RIG} --name win32.${name} ${rig_options} -- $<TARGET_FILE:w32_${name}>)
  set_tests_properties(win32.${name} PROPERTIES LABELS win32 TIMEOUT 300)
endforeach()

add_test(NAME win32.robot_selftest
  COMMAND bash ${SW_RIG} --name win32.robot_selftest -- $<TARGET_FILE:robot_cli> selftest $<TARGET_FILE_NAME:sample_window>)
set_tests_properties(win32.robot_selftest PROPERTIES LABELS win32 TIMEOUT 120)

# End-to-end tests: tests/e2e/<name>.sh drives whole programs under Wine + Xvfb.
# They receive the kit folder (setwright, setup.exe, uninstall.exe) and this tree.
file(GLOB SW_E2E CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.sh)
foreach(t ${SW_E2E})
  get_filename_component(name ${t} NAME_WE)
  # A line "# rig-options: ..." in the script passes options to the rig.
  file(STRINGS ${t} rig_line LIMIT_COUNT 1 REGEX "^# rig-options: ")
  string(REGEX REPLACE "^# rig-options: *" "" rig_options "${rig_line}")
  separate_arguments(rig_options)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${t})
  add_test(NAME e2e.${name} COMMAND bash ${SW_RIG} --name e2e.${name} ${rig_options} -- bash ${t})
  set_tests_properties(e2e.${name} PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "SW_KIT=${SW_KIT_DIR};SW_W32_BIN=${CMAKE_BINARY_DIR};SW_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()

# Benchmarks run under Wine by bench/win32/run.sh (make bench): bench/win32/<name>.cpp,
# linked with the setup program's code.
file(GLOB SW_W32_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/win32/*.cpp)
foreach(b ${SW_W32_BENCH})
  get_filename_component(name ${b} NAME_WE)
  add_executable(${name} ${b})
  target_link_libraries(${name} PRIVATE setup_lib)
  target_link_options(${name} PRIVATE -static)
endforeach()

# The wizard of the real setup program driven by the robot, against CopyFileA; run by
# bench/win32/run.sh with setups the native builder makes.
add_executable(wizard_bench ${CMAKE_SOURCE_DIR}/bench/wizard/wizard_bench.cpp)
target_include_directories(wizard_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench/win32)
target_link_libraries(wizard_bench PRIVATE robot)
target_link_options(wizard_bench PRIVATE -static)

# Whole setup programs, ours and the peer's, timed in turns; run by bench/peer/run.sh.
add_executable(peer_bench ${CMAKE_SOURCE_DIR}/bench/peer/peer_bench.cpp)
target_include_directories(peer_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench/win32)
target_link_options(peer_bench PRIVATE -static)

# The decoder alone, linked with the core library as the setup program links it; run
# beside the native build of the same program by bench/win32/run.sh.
add_executable(decode_bench ${CMAKE_SOURCE_DIR}/bench/decode/decode_bench.cpp)
target_link_libraries(decode_bench PRIVATE swcore_w32)
target_link_options(decode_bench PRIVATE -static)

# The preview's walker: drives a setup's wizard through every page and pictures it for
# `setwright preview`; part of the kit (beside setup.exe and uninstall.exe).
add_executable(walker ${CMAKE_SOURCE_DIR}/tools/walker/walker.cpp)
target_include_directories(walker PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(walker PRIVATE robot shell32)
target_link_options(walker PRIVATE -static -s)
