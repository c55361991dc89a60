# Shared build helpers: warnings, core libraries (with a sanitized twin for the
# fuzz targets) and GoogleTest executables whose run is proven by their summary.

set(ZORVI_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
# CI builds treat warnings, the compiler's and the linker's, as errors (`zorvi`
# turns this on); a developer's own tree may leave it off while code is in flux.
option(ZORVI_WERROR "Treat compiler warnings as errors" OFF)
if(ZORVI_WERROR)
  list(APPEND ZORVI_WARNINGS -Werror)
  add_link_options(-Wl,--fatal-warnings)
endif()
set(ZORVI_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)

# The native unit tests run a second time built with AddressSanitizer and
# UndefinedBehaviorSanitizer (`zorvi` makes that tree); any report fails the run.
option(ZORVI_SANITIZE "Build everything with ASan and UBSan (native clang or gcc)" OFF)
set(ZORVI_TEST_FAIL_PATTERN "\\[  FAILED  \\]")
if(ZORVI_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # A leak is reported at exit, after GoogleTest's summary line.
  string(APPEND ZORVI_TEST_FAIL_PATTERN "|ERROR: [A-Za-z]+Sanitizer|runtime error:")
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

# zorvi_add_core_library(name SOURCES ... [DEPS ...])
# Portable core libraries: also built as <name>_fuzz with sanitizers when fuzzing.
function(zorvi_add_core_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZORVI_WARNINGS})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  if(ZORVI_FUZZ)
    set(fuzz_deps)
    foreach(dep IN LISTS L_DEPS)
      if(TARGET ${dep}_fuzz)
        list(APPEND fuzz_deps ${dep}_fuzz)
      else()
        list(APPEND fuzz_deps ${dep})
      endif()
    endforeach()
    add_library(${name}_fuzz STATIC ${L_SOURCES})
    target_include_directories(${name}_fuzz PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name}_fuzz PRIVATE ${ZORVI_FUZZ_FLAGS})
    target_link_libraries(${name}_fuzz PUBLIC ${fuzz_deps})
  endif()
endfunction()

# GoogleTest: the host package natively, Debian's sources for the cross builds.
if(WIN32)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

# zorvi_wine_path(var path [C_STRING])
# A Linux path as a Windows program under Wine spells it, by cmake/wine-env as
# the scripts convert it; C_STRING doubles the backslashes for a C literal.
function(zorvi_wine_path var path)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-env path "${path}"
    OUTPUT_VARIABLE windows_path COMMAND_ERROR_IS_FATAL ANY)
  if("C_STRING" IN_LIST ARGN)
    string(REPLACE "\\" "\\\\" windows_path "${windows_path}")
  endif()
  set(${var} "${windows_path}" PARENT_SCOPE)
endfunction()

# Test data as the test executable must spell it: Windows executables run under
# Wine, which sees the Linux root as drive Z:.
if(WIN32)
  zorvi_wine_path(ZORVI_TEST_DATA_DIR "${PROJECT_SOURCE_DIR}/tests/data" C_STRING)
else()
  set(ZORVI_TEST_DATA_DIR "${PROJECT_SOURCE_DIR}/tests/data")
endif()

# zorvi_add_gtest(name SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...])
# A test passes only when GoogleTest's summary line appears: an executable that
# never ran (a 32-bit exe without wine32 exits 0 silently) fails.
function(zorvi_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${ZORVI_WARNINGS})
  target_compile_definitions(${name} PRIVATE ZORVI_TEST_DATA_DIR="${ZORVI_TEST_DATA_DIR}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?"
    FAIL_REGULAR_EXPRESSION "${ZORVI_TEST_FAIL_PATTERN}"
    LABELS "${T_LABELS}"
    TIMEOUT 600)
  if(T_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
    if(T_ENVIRONMENT MATCHES "LC_ALL")
      zorvi_uses_wine_fonts(${name})
    endif()
  endif()
endfunction()

# zorvi_uses_wine_fonts(test ...)
# A Wine process of another locale sets the prefix's fonts up anew for it
# (substitutes, the status-bar face), and a test that asks for the default
# face meanwhile gets a passing one: such tests never run beside each other.
function(zorvi_uses_wine_fonts)
  if(WIN32)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK wine_fonts)
  endif()
endfunction()

# The product: Zorvi.dll goes to server/ of the build tree; tests spell its
# path as a Windows program under Wine does.
if(WIN32)
  set(ZORVI_DLL_DIR ${CMAKE_BINARY_DIR}/server)
  zorvi_wine_path(ZORVI_DLL_WINDOWS_PATH "${ZORVI_DLL_DIR}/Zorvi.dll" C_STRING)
endif()

# zorvi_on_player_prefix(test ...)
# Tests that register the DLL run in the tree's second prefix, a machine with
# the plug-in installed, one at a time: a registered filter would join every
# graph the other tests build, and each of these registers and unregisters.
function(zorvi_on_player_prefix)
  foreach(test IN LISTS ARGN)
    get_test_property(${test} ENVIRONMENT environment)
    if(NOT environment)
      set(environment)
    endif()
    list(APPEND environment "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-player")
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}"
      RESOURCE_LOCK zorvi_player_prefix)
  endforeach()
endfunction()
