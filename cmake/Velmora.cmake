# Helpers shared by every layer, test, benchmark and fuzzer.

if(CMAKE_CXX_COMPILER_LAUNCHER STREQUAL "")
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  endif()
endif()

if(VELMORA_SANITIZE)
  set(VELMORA_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${VELMORA_SAN_FLAGS})
  add_link_options(${VELMORA_SAN_FLAGS})
endif()

if(VELMORA_TSAN)
  set(VELMORA_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${VELMORA_SAN_FLAGS})
  add_link_options(${VELMORA_SAN_FLAGS})
endif()

if(VELMORA_FUZZ)
  # Coverage for every library the fuzzers link; the fuzzer executables add
  # -fsanitize=fuzzer themselves.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Strict warnings on our own code only; system headers come in as SYSTEM.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# velmora_library(name [STATIC|SHARED] SOURCES ... [LIBS ...])
# A layer library; its folder's parent is the include root, so code includes
# "engine/Window.h", "framework/core/IPlugBase.h" and so on.
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  velmora_warnings(${name})
endfunction()

# velmora_test(name SOURCES ... [LIBS ...])
# A GoogleTest executable; ctest lists each test case.
function(velmora_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  velmora_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
