# What the Windows build (cmake/mingw-w64-x86_64.cmake, scripts/windows.sh) sets beside the
# common settings: the programs and the dependency DLLs they load lie in one folder, and each test
# program is one test, run whole under the emulator (Wine), since a start per test case would cost
# more than the test itself.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
file(GLOB ktw_dependency_dlls ${KTW_WINDOWS_DEPS}/bin/*.dll)
file(COPY ${ktw_dependency_dlls} DESTINATION ${CMAKE_BINARY_DIR}/bin)
# Windows' own names for the versions the API is used at: Windows 7 and later.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)
set(KTW_WINDOWS_BUILD ON)

# The test programs reach their Linux oracles through the host shell (tests/support/windows).
function(ktw_windows_test_setup target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/windows/include)
  target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/windows/host_posix.h)
  target_compile_definitions(${target} PRIVATE _USE_MATH_DEFINES)
endfunction()

# ktw_versioned_program(<target> <file version> <product version>): a program that does nothing
# and carries a version record (versions as "9,1,0,531"), for tests that install programs whose
# version Windows reads from the file.
function(ktw_versioned_program target fileVersion productVersion)
  set(support ${PROJECT_SOURCE_DIR}/tests/support/windows)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -DKTW_FILE_VERSION=${fileVersion} -DKTW_PRODUCT_VERSION=${productVersion}
      -i ${support}/versioned_program.rc -o ${object}
    DEPENDS ${support}/versioned_program.rc)
  add_executable(${target} ${support}/versioned_program.cpp ${object})
endfunction()
