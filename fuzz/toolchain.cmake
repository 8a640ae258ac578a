# Compiler flags of the fuzz build (scripts/fuzz configures it with clang into build/fuzz). Every
# area is built with coverage for libFuzzer plus AddressSanitizer and UndefinedBehaviorSanitizer;
# only the fuzz executables link libFuzzer's own main.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "CORVANE_FUZZ needs clang (libFuzzer); scripts/fuzz sets it up")
endif()

# libstdc++ 12 offers <expected> only when __cpp_concepts says 202002L. Clang 16 implements what
# that header needs (conditionally trivial special members) but still announces 201907L, so the
# value is set to what the compiler in fact supports.
add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined)
# Asio 1.22 looks for clang's old coroutines TS; clang 16 has the standard <coroutine>.
add_compile_definitions(ASIO_HAS_CO_AWAIT=1)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -gline-tables-only)
add_link_options(-fsanitize=address,undefined)

# The code is held to -Werror by the GCC build; clang's own extra warnings must not stop a fuzz run.
list(REMOVE_ITEM CORVANE_WARNINGS -Werror -Wno-maybe-uninitialized -Wno-restrict)
list(APPEND CORVANE_WARNINGS -Wno-unused-private-field -Wno-unused-lambda-capture)
