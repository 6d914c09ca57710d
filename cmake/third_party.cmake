# Third-party code comes from the system (Debian packages installed by
# scripts/setup) or, for the Windows zstd, from sources scripts/setup unpacks
# under build/deps. Nothing is vendored.

# Boost (header-only use of JSON and URL). The cross compiler must not see the
# host's /usr/include, so both builds reach Boost through a directory that
# holds only a link to it.
set(ORVANE_BOOST_SHIM ${CMAKE_BINARY_DIR}/boost-include)
if(NOT EXISTS ${ORVANE_BOOST_SHIM}/boost)
  file(MAKE_DIRECTORY ${ORVANE_BOOST_SHIM})
  file(CREATE_LINK /usr/include/boost ${ORVANE_BOOST_SHIM}/boost SYMBOLIC)
endif()
add_library(orvane_boost INTERFACE)
target_include_directories(orvane_boost SYSTEM INTERFACE ${ORVANE_BOOST_SHIM})
target_compile_definitions(orvane_boost INTERFACE BOOST_ALL_NO_LIB BOOST_JSON_NO_LIB BOOST_URL_NO_LIB)
if(WIN32)
  target_link_libraries(orvane_boost INTERFACE ws2_32 mswsock)
endif()

# llhttp (C sources from Debian's node-llhttp)
set(ORVANE_LLHTTP_DIR /usr/share/llhttp CACHE PATH "llhttp C sources")
set(ORVANE_LLHTTP_INCLUDE /usr/share/include/llhttp CACHE PATH "llhttp header")
add_library(orvane_llhttp STATIC
  ${ORVANE_LLHTTP_DIR}/api.c ${ORVANE_LLHTTP_DIR}/http.c ${ORVANE_LLHTTP_DIR}/llhttp.c)
target_include_directories(orvane_llhttp SYSTEM PUBLIC ${ORVANE_LLHTTP_INCLUDE})
target_compile_options(orvane_llhttp PRIVATE -w)

# zstd
if(WIN32)
  set(ORVANE_ZSTD_DIR ${CMAKE_SOURCE_DIR}/build/deps/zstd-napi/package/deps/zstd/lib
      CACHE PATH "zstd sources (unpacked by scripts/setup)")
  file(GLOB ORVANE_ZSTD_SOURCES
    ${ORVANE_ZSTD_DIR}/common/*.c ${ORVANE_ZSTD_DIR}/compress/*.c ${ORVANE_ZSTD_DIR}/decompress/*.c)
  add_library(orvane_zstd STATIC ${ORVANE_ZSTD_SOURCES})
  target_include_directories(orvane_zstd SYSTEM PUBLIC ${ORVANE_ZSTD_DIR})
  target_compile_definitions(orvane_zstd PRIVATE ZSTD_DISABLE_ASM ZSTD_MULTITHREAD=0)
  target_compile_options(orvane_zstd PRIVATE -w)
else()
  add_library(orvane_zstd INTERFACE)
  target_link_libraries(orvane_zstd INTERFACE zstd)
endif()

# TLS and platform libraries
if(WIN32)
  add_library(orvane_tls_sys INTERFACE)
  target_link_libraries(orvane_tls_sys INTERFACE orvane_delay_secur32 orvane_delay_crypt32 orvane_delay_bcrypt ws2_32)
else()
  find_package(OpenSSL REQUIRED)
  add_library(orvane_tls_sys INTERFACE)
  target_link_libraries(orvane_tls_sys INTERFACE OpenSSL::SSL OpenSSL::Crypto)
endif()

# GoogleTest, built from the system's sources in both builds
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_library(orvane_gtest_main INTERFACE)
target_link_libraries(orvane_gtest_main INTERFACE gmock gtest gtest_main)

if(NOT WIN32)
  find_package(benchmark QUIET)
endif()

# Git state: a file that changes whenever HEAD or the work tree's dirtiness
# changes, so build-information blocks are regenerated when they would differ.
set(ORVANE_GIT_STATE_FILE ${CMAKE_BINARY_DIR}/git-state.txt)
add_custom_target(orvane_git_state ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${ORVANE_GIT_STATE_FILE}
          -P ${CMAKE_SOURCE_DIR}/cmake/git_state.cmake
  BYPRODUCTS ${ORVANE_GIT_STATE_FILE}
  VERBATIM)
