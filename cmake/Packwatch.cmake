# Shared build settings for Packwatch targets.

# Where the run-time libraries are installed: a private folder of the architecture's library
# folder (lib/x86_64-linux-gnu/packwatch on Debian), outside the linker's search path.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(PACKWATCH_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/packwatch)
else()
  set(PACKWATCH_INSTALL_LIBDIR lib/packwatch)
endif()

if(PACKWATCH_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(PACKWATCH_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT PACKWATCH_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PACKWATCH_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Our own code builds with warnings as errors.
function(packwatch_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Werror)
endfunction()

# A library loaded by file name at run time: exact file name, every symbol resolved at link time.
function(packwatch_runtime_library target file_name)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file_name} SUFFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${PACKWATCH_BIN_DIR})
  target_link_options(${target} PRIVATE -Wl,-z,defs)
endfunction()

# A GoogleTest executable registered with CTest.
function(packwatch_test target)
  add_executable(${target} ${ARGN} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  packwatch_warnings(${target})
  # Tests may include anything of the tree (tests/layering checks what they include).
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE PACKWATCH_BIN_DIR="${PACKWATCH_BIN_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TSAN_OPTIONS=ignore_noninstrumented_modules=1")
endfunction()

# A GoogleTest executable that drives Qt widgets: the offscreen platform and one QApplication
# for the whole run come from tests/support/gui_test_main.cpp.
function(packwatch_gui_test target)
  add_executable(${target} ${ARGN} ${CMAKE_SOURCE_DIR}/tests/support/gui_test_main.cpp)
  packwatch_warnings(${target})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE PACKWATCH_BIN_DIR="${PACKWATCH_BIN_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TSAN_OPTIONS=ignore_noninstrumented_modules=1;QT_QPA_PLATFORM=offscreen")
endfunction()

# A folder's own headers and nothing else of the source tree: `#include "<folder>/x.h"` resolves
# through a link in the build tree that shows that one folder, so a target sees the headers of
# exactly the folders it links (tests/layering checks the includes themselves).
function(packwatch_folder_headers target scope folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# A library of one folder, named packwatch_<folder>, that sees its own headers and exports them.
function(packwatch_library folder kind)
  add_library(packwatch_${folder} ${kind} ${ARGN})
  packwatch_folder_headers(packwatch_${folder} PUBLIC ${folder})
  packwatch_warnings(packwatch_${folder})
endfunction()
