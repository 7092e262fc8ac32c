# Per-target build settings: warnings and sanitizers on every target of the project, the Asio
# work-around only where Asio is used, and one way to add a GoogleTest program.

# Warnings and sanitizers of every library, program and test of the project.
function(asa_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(ASA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${ASA_SANITIZE} -fno-omit-frame-pointer
                                             -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${ASA_SANITIZE})
  endif()
endfunction()

# asa_add_library(name [alias] SOURCES ... ) -> target name with alias asa::alias.
function(asa_add_library name alias)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} ${ARG_SOURCES})
  add_library(asa::${alias} ALIAS ${name})
  # Headers are included by their path from the top of the tree: "mdserver/manager/measurer.hpp".
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  asa_target_defaults(${name})
endfunction()

function(asa_add_executable name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  asa_target_defaults(${name})
endfunction()

# One GoogleTest program: asa_add_gtest(name SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(asa_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  asa_add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# Asio for the targets that use it. Boost 1.74's Asio uses std::exchange without including
# <utility> under C++20, so its users get that header first. Under ThreadSanitizer GCC warns
# in every Asio user that the fences of Asio's scheduler are not modelled; the warning is
# about Boost's headers, so it is silenced here, once.
add_library(asa_asio INTERFACE)
add_library(asa::asio ALIAS asa_asio)
target_link_libraries(asa_asio INTERFACE Boost::headers Threads::Threads)
target_compile_options(asa_asio INTERFACE -include utility)
if(ASA_SANITIZE MATCHES "thread")
  target_compile_options(asa_asio INTERFACE -Wno-tsan)
endif()
