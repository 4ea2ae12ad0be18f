# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix). The posix thread
# model gives std::thread and std::mutex; everything is linked statically so an .exe needs no DLL beside it.
# Built programs run here under Wine, which is how the build's own tools and the tests are started.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TERVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TERVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TERVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TERVANE_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TERVANE_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TERVANE_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TERVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc, libstdc++ or winpthread DLL to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here (the build's own tools, the tests) run under Wine, in a quiet prefix of their own.
find_program(TERVANE_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(TERVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
