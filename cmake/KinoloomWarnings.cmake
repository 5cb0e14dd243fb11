# Warning flags for the project's own targets. Third-party headers (Qt,
# GoogleTest, Benchmark) come in through imported targets as system headers,
# so they do not trip -Werror.
function(kinoloom_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wimplicit-fallthrough -Wnull-dereference
    # Timecode arithmetic is specified step by step in single precision; a
    # fused multiply-add would round differently.
    -ffp-contract=off)
  if(KINOLOOM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
