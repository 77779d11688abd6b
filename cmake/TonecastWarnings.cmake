# The project's warnings, set on each of its own targets rather than for the
# whole directory tree, so that a project embedding the library keeps its own.
function(tonecast_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
  endif()
  if(TONECAST_WERROR)
    target_compile_options(${target} PRIVATE $<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>)
  endif()
endfunction()

# Floating-point expressions are evaluated as written on every target. A
# fused multiply-add (which GCC forms by default where the processor has one,
# as on ARM, and not for x86-64's baseline) rounds once where the code rounds
# twice, and would change the output's bits. TONECAST_PORTABLE keeps to the
# plain code paths (common/simd.h); the library, its tests and benchmarks
# must agree on it.
function(tonecast_set_float_rules target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -ffp-contract=off)
  endif()
  if(TONECAST_PORTABLE)
    target_compile_definitions(${target} PRIVATE TONECAST_PORTABLE=1)
  endif()
endfunction()

# Implicit conversions that may change a value, on the targets built from
# src/ and bench/: there every narrowing is spelled out. Not on the tests,
# whose sizes and random numbers would need casts that say nothing. GCC's
# set only: Clang's -Wconversion takes in the sign conversions as well.
function(tonecast_set_conversion_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wconversion)
  endif()
endfunction()
