# vex_add_test(NAME target LABEL area [more labels] [TIMEOUT s] [ARGS ...])
# Every test runs on Qt's offscreen platform, with leak checking on under the sanitizers.
function(vex_add_test name target)
  cmake_parse_arguments(T "" "TIMEOUT" "ARGS;LABEL" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND ${target} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABEL}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=/usr/share/fonts/truetype;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1;TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
endfunction()
