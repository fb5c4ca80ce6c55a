# The libFuzzer build (HALVEX_FUZZ): clang 16, the whole core instrumented for
# coverage, AddressSanitizer and UndefinedBehaviorSanitizer; only the fuzz
# targets link libFuzzer's main.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "HALVEX_FUZZ needs clang 16 or later (the preset \"fuzz\" sets clang++-16)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# libstdc++ 12's std::expected needs conditionally trivial special members,
# which clang 14 lacks. Clang 16 has them but still reports the older concepts
# revision, for which libstdc++ hides the header: raise it.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>
  $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
