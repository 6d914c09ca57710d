# Project-wide compile settings and the helpers every module uses:
#   orvane_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
#     DEPS link PRIVATE; PUBLIC_DEPS are the ones the library's own headers
#     include, so whoever includes those headers gets their requirements too.
#   orvane_executable(<name> SOURCES ... [DEPS ...] [BUILDINFO_PATH <pkg path>] [WIN32])
#   orvane_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [WINDOWS_ONLY] [LINUX_ONLY] [TIMEOUT s] [LONG])
#     LONG: one of the suite's longest binaries; ctest starts it first, so a
#     fresh build (no timing history yet) does not end waiting for it alone.
# Sources named *_win.cc compile only for Windows, *_posix.cc only elsewhere.

if(WIN32)
  set(ORVANE_PLATFORM windows)
else()
  set(ORVANE_PLATFORM linux)
endif()

set(ORVANE_SANITIZE "" CACHE STRING "Sanitizers for the Linux build (address;undefined or thread)")
# The CI presets (linux, windows) turn this on, so a new warning fails the run
# that introduced it instead of piling up unread.
option(ORVANE_WERROR "Treat compiler warnings in the project's own C++ code as errors" OFF)

add_library(orvane_options INTERFACE)
target_include_directories(orvane_options INTERFACE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(orvane_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers>)
if(ORVANE_WERROR)
  target_compile_options(orvane_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()
# GCC 12's -Wrestrict misfires at -O2/-O3 on "literal" + std::string (its
# bug 105329): optimised builds would fail, or bury real warnings, on correct code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(orvane_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
if(WIN32)
  target_compile_definitions(orvane_options INTERFACE
    _WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  # The toolkit's UI-thread checks stop the program at a wrong-thread call:
  # on in Debug builds, off in the product (the headless build always has them).
  target_compile_definitions(orvane_options INTERFACE $<$<CONFIG:Debug>:ORVANE_UI_THREAD_CHECKS=1>)
  target_link_options(orvane_options INTERFACE -static -static-libgcc -static-libstdc++)
  # Sections aligned to pages in the file as in memory: Wine then maps the
  # image from the file and only the pages used become resident; with the
  # default 512-byte alignment it copies the whole image into private memory.
  target_link_options(orvane_options INTERFACE -Wl,--file-alignment,4096)
else()
  if(ORVANE_SANITIZE)
    foreach(san IN LISTS ORVANE_SANITIZE)
      target_compile_options(orvane_options INTERFACE -fsanitize=${san})
      target_link_options(orvane_options INTERFACE -fsanitize=${san})
    endforeach()
    target_compile_options(orvane_options INTERFACE -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  endif()
endif()

function(_orvane_filter_platform out)
  set(result "")
  foreach(src IN LISTS ARGN)
    if(WIN32 AND src MATCHES "_posix\\.(cc|c)$")
      continue()
    elseif(NOT WIN32 AND src MATCHES "_win\\.(cc|c|rc)$")
      continue()
    endif()
    list(APPEND result ${src})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(orvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  _orvane_filter_platform(srcs ${ARG_SOURCES})
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC orvane_options ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
endfunction()

# Each executable carries the build-information block (see src/version) whose
# "path" line names the program's package; its last element is the command name.
function(_orvane_buildinfo target pkg_path)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_buildinfo.cc)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${out}
            -DPKG_PATH=${pkg_path} -DSTATE_FILE=${ORVANE_GIT_STATE_FILE}
            -P ${CMAKE_SOURCE_DIR}/cmake/buildinfo.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/buildinfo.cmake ${CMAKE_SOURCE_DIR}/VERSION
            ${ORVANE_GIT_STATE_FILE}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

function(orvane_executable name)
  cmake_parse_arguments(ARG "WIN32" "BUILDINFO_PATH;OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
  _orvane_filter_platform(srcs ${ARG_SOURCES})
  if(ARG_WIN32 AND WIN32)
    add_executable(${name} WIN32 ${srcs})
  else()
    add_executable(${name} ${srcs})
  endif()
  target_link_libraries(${name} PRIVATE orvane_options ${ARG_DEPS})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(NOT ARG_BUILDINFO_PATH)
    set(ARG_BUILDINFO_PATH "orvane.com/cmd/${name}")
  endif()
  _orvane_buildinfo(${name} ${ARG_BUILDINFO_PATH})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# One ctest entry per test binary: under Wine a process start is the expensive
# part, so GoogleTest runs all cases of a binary in one process.
function(orvane_test name)
  cmake_parse_arguments(ARG "WINDOWS_ONLY;LINUX_ONLY;LONG" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(ARG_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  if(ARG_LINUX_ONLY AND WIN32)
    return()
  endif()
  _orvane_filter_platform(srcs ${ARG_SOURCES})
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE orvane_options ${ARG_DEPS} orvane_gtest_main)
  _orvane_buildinfo(${name} "orvane.com/tests/${name}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Under Wine the report path must be a Windows path (drive Z: is the root).
  set(report ${CMAKE_BINARY_DIR}/test-results/${name}.xml)
  if(WIN32)
    set(report "Z:${report}")
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no --gtest_output=xml:${report})
  set(labels ${ORVANE_PLATFORM} ${ARG_LABELS})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_LONG)
    set_tests_properties(${name} PROPERTIES COST 1000)
  endif()
endfunction()
