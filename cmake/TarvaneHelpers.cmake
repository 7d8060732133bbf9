# Compile options every Tarvane target shares.
function(tarvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # g++ 12 reports std::variant storage as maybe-uninitialized at -O2; a known false positive.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(TARVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # Every QString from a literal is spelled out (u"..."_s), so no text is decoded by accident.
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS)
endfunction()

if(TARVANE_SANITIZERS)
  add_compile_options(-fsanitize=${TARVANE_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TARVANE_SANITIZERS})
endif()

# Registers one GoogleTest binary in one line:
#   tarvane_add_test(NAME engine_codec SOURCES codec_test.cpp LIBS tarvane_engine [THREADS] [LAUNCHER program args...])
# THREADS marks tests of cross-thread code: scripts/test also runs them under ThreadSanitizer.
# LAUNCHER runs the binary (its listing of tests too) through a program given the binary and its arguments last.
function(tarvane_add_test)
  cmake_parse_arguments(T "THREADS" "NAME" "SOURCES;LIBS;LAUNCHER" ${ARGN})
  # One label per test: a list would be split into separate test properties by the discovery step.
  set(labels ${T_NAME})
  if(T_THREADS)
    set(labels threads)
  endif()
  if(NOT TARGET tarvane_thread_tests)
    add_custom_target(tarvane_thread_tests)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  tarvane_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE tarvane_test_support GTest::gtest GTest::gmock ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_THREADS)
    add_dependencies(tarvane_thread_tests ${T_NAME})
  endif()
  if(T_LAUNCHER)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${T_LAUNCHER}")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${labels}" TIMEOUT 300)
endfunction()
