# Every outside library is found here once, as an imported target named dep::<name>,
# so that areas link what they use and nothing leaks a GTK header into the core.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)  # g++ 12 has no <format>

function(corvane_pkg name)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${ARGN})
  add_library(dep::${name} ALIAS PkgConfig::${name})
endfunction()

corvane_pkg(gtk gtk+-3.0)
corvane_pkg(webkit webkit2gtk-4.1)
corvane_pkg(keybinder keybinder-3.0)
corvane_pkg(x11 x11 xext xfixes xi xtst xrandr xcomposite)
corvane_pkg(wayland wayland-client xkbcommon)
corvane_pkg(layer_shell gtk-layer-shell-0)
corvane_pkg(gio gio-2.0 gio-unix-2.0)
corvane_pkg(secret libsecret-1)
corvane_pkg(zlib zlib)
corvane_pkg(gsf libgsf-1)
corvane_pkg(brotli libbrotlidec libbrotlienc)
corvane_pkg(turbojpeg libturbojpeg)
corvane_pkg(pulse libpulse libpulse-mainloop-glib)

# corvane_late_pkg(name module): a library bound on first use (src/platform/late_library.hpp):
# dep::<name> gives its headers and CORVANE_SONAME_<NAME>, the name to load, read off the very
# library the headers came with, and links nothing. dep::<name>_linked links it as usual, for the
# tests and tools that call it themselves.
function(corvane_late_pkg name module)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${module})
  add_library(dep::${name}_linked ALIAS PkgConfig::${name})
  find_library(${name}_file NAMES ${${name}_LIBRARIES} HINTS ${${name}_LIBRARY_DIRS} NO_CACHE REQUIRED)
  execute_process(COMMAND readelf -d ${${name}_file} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  if(NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
    message(FATAL_ERROR "${${name}_file} names no soname")
  endif()
  string(TOUPPER ${name} upper)
  add_library(dep_late_${name} INTERFACE)
  target_include_directories(dep_late_${name} SYSTEM INTERFACE ${${name}_INCLUDE_DIRS})
  target_compile_options(dep_late_${name} INTERFACE ${${name}_CFLAGS_OTHER})
  target_compile_definitions(dep_late_${name} INTERFACE CORVANE_SONAME_${upper}="${CMAKE_MATCH_1}")
  target_link_libraries(dep_late_${name} INTERFACE ${CMAKE_DL_LIBS})
  add_library(dep::${name} ALIAS dep_late_${name})
endfunction()
corvane_late_pkg(curl libcurl)
corvane_late_pkg(zip libzip)
corvane_late_pkg(xlsxwriter xlsxwriter)

# Standalone Asio is header-only.
add_library(dep_asio INTERFACE)
# Asio picks aligned_alloc or operator new by whether a libstdc++ header came before its config,
# so two files could free each other's coroutine frames the wrong way: pin operator new.
target_compile_definitions(dep_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC)
target_link_libraries(dep_asio INTERFACE Threads::Threads)
add_library(dep::asio ALIAS dep_asio)

if(CORVANE_TESTS)
  find_package(GTest REQUIRED)
  set(CORVANE_TEST_UNITY_BATCH 4 CACHE STRING "Test sources compiled together in one unit (0: all of a suite in one)")
endif()
if(CORVANE_BENCH)
  find_package(benchmark REQUIRED)
endif()

# corvane_area(name [SOURCES ...] [LINKS ...] [PRIVATE_LINKS ...]): the static library of one
# source folder, built from every .cpp in that folder (subfolders are areas of their own) and
# any extra SOURCES. LINKS names the areas and libraries it builds on: only lower layers.
function(corvane_area name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB own_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(corvane_${name} STATIC ${own_sources} ${A_SOURCES})
  target_include_directories(corvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_compile_options(corvane_${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(corvane_${name} PUBLIC ${A_LINKS})
  if(A_PRIVATE_LINKS)
    target_link_libraries(corvane_${name} PRIVATE ${A_PRIVATE_LINKS})
  endif()
endfunction()

# corvane_test(name SOURCES... [LINKS ...] [LABELS ...]): one gtest executable, its cases
# registered with ctest one by one.
function(corvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LINKS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # The suites' files each instantiate the same coroutine, gtest and JSON templates; compiled a
  # few at a time the tree builds in about two thirds of the time, which a 2-core machine needs.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVANE_TEST_UNITY_BATCH})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" CORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    CORVANE_PROJECT_VERSION="${PROJECT_VERSION}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()
