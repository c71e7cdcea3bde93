# Cross-builds for 64-bit Windows with Debian's mingw-w64, the posix-thread variant of the compiler
# (std::thread and std::mutex need it). KTW_WINDOWS_DEPS names the prefix scripts/windows.sh
# builds the dependencies into; programs run under wine64 where CMake or CTest starts one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

if(NOT KTW_WINDOWS_DEPS AND DEFINED ENV{KTW_WINDOWS_DEPS})
  set(KTW_WINDOWS_DEPS $ENV{KTW_WINDOWS_DEPS})
endif()
set(KTW_WINDOWS_DEPS ${KTW_WINDOWS_DEPS} CACHE PATH "Prefix of the cross-built dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KTW_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${KTW_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${KTW_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The compiler's own run-time (libgcc, libstdc++, winpthread) goes into each program and DLL, so
# what is built depends only on Windows' DLLs and the dependency DLLs put beside it.
# winpthread's archive carries a version record of its own ("POSIX WinThreads for Windows" 1.0),
# which linked whole would stand in every module for the module's own: the copy linked here
# leaves it out.
set(winpthread ${CMAKE_BINARY_DIR}/winpthread/libwinpthread.a)
if(NOT EXISTS ${winpthread})
  file(COPY /usr/${triple}/lib/libwinpthread.a DESTINATION ${CMAKE_BINARY_DIR}/winpthread)
  execute_process(COMMAND ${triple}-ar d ${winpthread} version.o RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "cannot take the version record out of ${winpthread}")
  endif()
endif()
set(static_runtime "-static-libgcc -static-libstdc++ -Wl,--whole-archive ${winpthread} -Wl,--no-whole-archive")
# Set, not only initialised, so that a build folder configured with an earlier form takes this one.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS "${static_runtime}" CACHE STRING "The static run-time of the compiler" FORCE)
endforeach()

# Debian's wine64 package puts its loader under /usr/lib/wine (the wine package adds the wrapper).
find_program(KTW_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib/wine64 NO_DEFAULT_PATH)
find_program(KTW_WINE64 NAMES wine64 wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KTW_WINE64})
