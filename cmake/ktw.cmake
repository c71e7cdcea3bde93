# ktw_add_subdirs(): adds every child folder that has a CMakeLists.txt, in name order.
function(ktw_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Helpers that keep every folder's CMakeLists a few lines long.

# ktw_library(<target> [LIBS ...]): one static library from the .cpp files of the current folder.
function(ktw_library target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# ktw_test(<target> LIBS ... [SOURCES ...]): one GoogleTest program from the .cpp files of the
# current test folder, or from those SOURCES name.
function(ktw_test target)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # A test program without sources would leave its tests out without a word.
    message(FATAL_ERROR "ktw_test(${target}): no test sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    KTW_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KTW_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(KTW_WINDOWS_BUILD)
    ktw_windows_test_setup(${target})
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES TIMEOUT 900 LABELS ${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${target})
  endif()
endfunction()

# ktw_fuzzer(<name> SOURCE file LIBS ...): a libFuzzer target in the fuzz build, and in the normal
# build a replay program that runs the target over its corpus (fuzz/corpus/<name>, which must hold
# inputs) and the crash inputs kept for it (tests/regress/<name>, once there are any).
function(ktw_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE})
    message(FATAL_ERROR "ktw_fuzzer(${name}): ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE} does not exist")
  endif()
  if(KTW_FUZZ)
    add_executable(${name} ${ARG_SOURCE})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(KTW_TESTS)
    add_executable(${name}_replay ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
    add_test(NAME replay.${name}
      COMMAND ${name}_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name} ${PROJECT_SOURCE_DIR}/tests/regress/${name})
  endif()
endfunction()

# ktw_benchmark(<name> SOURCE file LIBS ...)
function(ktw_benchmark name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE})
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
