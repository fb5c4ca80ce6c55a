# Third-party libraries: Debian's packages on Linux; on Windows the mingw
# packages and the libraries that scripts/setup builds into the cache.

set(HALVEX_DEPS_CACHE "$ENV{HALVEX_DEPS_CACHE}")
if(NOT HALVEX_DEPS_CACHE)
  set(HALVEX_DEPS_CACHE /var/cache/halvex-manager-deps)
endif()

if(WIN32)
  set(HALVEX_MINGW_PREFIX "${HALVEX_DEPS_CACHE}/mingw")

  # Header-only libraries come from the host's /usr/include, which must not be
  # on the mingw include path as a whole: give each its own folder of links.
  set(_host_inc "${CMAKE_BINARY_DIR}/host-include")
  file(MAKE_DIRECTORY "${_host_inc}")
  file(CREATE_LINK /usr/include/nlohmann "${_host_inc}/nlohmann" SYMBOLIC)
  add_library(halvex_nlohmann INTERFACE)
  target_include_directories(halvex_nlohmann SYSTEM INTERFACE "${_host_inc}")

  add_library(halvex_sodium STATIC IMPORTED)
  set_target_properties(halvex_sodium PROPERTIES
    IMPORTED_LOCATION "${HALVEX_MINGW_PREFIX}/lib/libsodium.a"
    INTERFACE_INCLUDE_DIRECTORIES "${HALVEX_MINGW_PREFIX}/include"
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)

  add_library(halvex_zlib STATIC IMPORTED)
  set_target_properties(halvex_zlib PROPERTIES
    IMPORTED_LOCATION /usr/x86_64-w64-mingw32/lib/libz.a)

  add_library(halvex_isal STATIC IMPORTED)
  set_target_properties(halvex_isal PROPERTIES
    IMPORTED_LOCATION "${HALVEX_MINGW_PREFIX}/lib/libisal.a"
    INTERFACE_INCLUDE_DIRECTORIES "${HALVEX_MINGW_PREFIX}/include")

  add_library(halvex_curl STATIC IMPORTED)
  set_target_properties(halvex_curl PROPERTIES
    IMPORTED_LOCATION "${HALVEX_MINGW_PREFIX}/lib/libcurl.a"
    INTERFACE_INCLUDE_DIRECTORIES "${HALVEX_MINGW_PREFIX}/include"
    INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
    INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;secur32;bcrypt;advapi32;winmm")

  if(HALVEX_BUILD_TESTS)
    find_package(GTest CONFIG REQUIRED PATHS "${HALVEX_MINGW_PREFIX}" NO_DEFAULT_PATH)
  endif()
else()
  find_package(nlohmann_json 3.11 REQUIRED)
  add_library(halvex_nlohmann INTERFACE)
  target_link_libraries(halvex_nlohmann INTERFACE nlohmann_json::nlohmann_json)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  add_library(halvex_sodium INTERFACE)
  target_link_libraries(halvex_sodium INTERFACE PkgConfig::SODIUM)

  find_package(ZLIB REQUIRED)
  add_library(halvex_zlib INTERFACE)
  target_link_libraries(halvex_zlib INTERFACE ZLIB::ZLIB)

  pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
  add_library(halvex_isal INTERFACE)
  target_link_libraries(halvex_isal INTERFACE PkgConfig::ISAL)

  find_package(CURL REQUIRED)
  add_library(halvex_curl INTERFACE)
  target_link_libraries(halvex_curl INTERFACE CURL::libcurl)

  find_package(OpenSSL REQUIRED COMPONENTS Crypto)

  if(HALVEX_BUILD_TESTS)
    find_package(GTest REQUIRED)
  endif()
endif()

# Dear ImGui 1.90.1 sources, unpacked by scripts/setup (built with the window).
set(HALVEX_IMGUI_DIR "${HALVEX_DEPS_CACHE}/imgui" CACHE PATH "Unpacked Dear ImGui sources")

# --- The window: Dear ImGui with its platform and OpenGL 3 backends, GLFW on
# Linux, stb headers, the fonts fetched by scripts/setup.
if(NOT EXISTS "${HALVEX_IMGUI_DIR}/imgui.cpp")
  message(FATAL_ERROR "No Dear ImGui sources in ${HALVEX_IMGUI_DIR}: run scripts/setup")
endif()
set(_imgui "${HALVEX_IMGUI_DIR}")
add_library(halvex_imgui STATIC
  ${_imgui}/imgui.cpp ${_imgui}/imgui_draw.cpp ${_imgui}/imgui_tables.cpp ${_imgui}/imgui_widgets.cpp
  ${_imgui}/backends/imgui_impl_opengl3.cpp)
target_include_directories(halvex_imgui SYSTEM PUBLIC ${_imgui} ${_imgui}/backends)
# Our own builds of the toolkit: no .ini file, no demo, the bundled stb_truetype,
# 32-bit characters (typed and pasted text keeps code points above U+FFFF).
target_compile_definitions(halvex_imgui PUBLIC IMGUI_DISABLE_OBSOLETE_FUNCTIONS IMGUI_DISABLE_DEMO_WINDOWS
  IMGUI_USE_WCHAR32
  IMGUI_DISABLE_DEBUG_TOOLS)
target_compile_options(halvex_imgui PRIVATE -w)
if(WIN32)
  target_sources(halvex_imgui PRIVATE ${_imgui}/backends/imgui_impl_win32.cpp)
  # No gamepads: the backend would load XInput with the window and unload it
  # as the window closes, and Wine's XInput then unmaps under its own device
  # thread, which is still returning into it (a fault on the way out).
  set_source_files_properties(${_imgui}/backends/imgui_impl_win32.cpp PROPERTIES
    COMPILE_DEFINITIONS IMGUI_IMPL_WIN32_DISABLE_GAMEPAD)
  target_link_libraries(halvex_imgui PUBLIC opengl32 gdi32 dwmapi imm32)
else()
  pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
  target_sources(halvex_imgui PRIVATE ${_imgui}/backends/imgui_impl_glfw.cpp)
  target_link_libraries(halvex_imgui PUBLIC PkgConfig::GLFW3 ${CMAKE_DL_LIBS})
endif()

# stb_image and stb_image_write from Debian's libstb-dev, headers only (their
# implementation is compiled into the window module).
if(WIN32)
  file(CREATE_LINK /usr/include/stb "${_host_inc}/stb" SYMBOLIC)
  add_library(halvex_stb INTERFACE)
  target_include_directories(halvex_stb SYSTEM INTERFACE "${_host_inc}")
else()
  add_library(halvex_stb INTERFACE)
endif()

set(HALVEX_FONTS_DIR "${HALVEX_DEPS_CACHE}/fonts" CACHE PATH "The window's TrueType fonts (scripts/setup)")
foreach(_font Manrope-Regular Manrope-SemiBold SpaceGrotesk-Bold IBMPlexMono-Regular)
  if(NOT EXISTS "${HALVEX_FONTS_DIR}/${_font}.ttf")
    message(FATAL_ERROR "Font ${_font}.ttf is missing in ${HALVEX_FONTS_DIR}: run scripts/setup")
  endif()
endforeach()
