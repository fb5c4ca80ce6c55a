# Build settings of the program: the website it talks to, the key that
# verifies its release manifest and the trusted roots built into the HTTP
# client. A deployment sets the first two for its own website.

set(HALVEX_WEBSITE_ORIGIN "https://www.halvex.example" CACHE STRING
  "Origin of the maker's website (scheme, host, optional port)")
# The default key's private half was discarded when it was made: a build that
# keeps it verifies no manifest until the deployment's own key is set.
set(HALVEX_MANIFEST_PUBLIC_KEY "MCowBQYDK2VwAyEA28DDqRH1P/+fJ7k6i0wfSTeXhEOwwcGSCamlwD7DJBE=" CACHE STRING
  "Ed25519 public key of the release manifest: base64 of its DER SubjectPublicKeyInfo")
set(HALVEX_TRUSTED_ROOTS /etc/ssl/certs/ca-certificates.crt CACHE FILEPATH
  "PEM bundle of the root certificates built into the HTTP client")

# Wine makes file security up from Unix mode bits, so the data folder's full
# check refuses every Wine prefix. Test and demo builds set this to judge,
# only when the process runs under Wine, what Wine can show instead (owner
# the current user, no one else may write). Production builds leave it off.
option(HALVEX_WINE_FILE_SECURITY_STANDIN
  "Under Wine only: judge the data folder's security by what Wine reports (test and demo builds)" OFF)
if(HALVEX_WINE_FILE_SECURITY_STANDIN)
  message(STATUS "HALVEX_WINE_FILE_SECURITY_STANDIN is on: a test or demo build, not for release")
endif()

# Both texts land in C++ string literals.
if(NOT HALVEX_WEBSITE_ORIGIN MATCHES "^[]A-Za-z0-9:/.[_~%-]+$")
  message(FATAL_ERROR "HALVEX_WEBSITE_ORIGIN holds characters that cannot be an origin: ${HALVEX_WEBSITE_ORIGIN}")
endif()
if(NOT HALVEX_MANIFEST_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/=]+$")
  message(FATAL_ERROR "HALVEX_MANIFEST_PUBLIC_KEY is not base64")
endif()
if(NOT EXISTS "${HALVEX_TRUSTED_ROOTS}")
  message(FATAL_ERROR "HALVEX_TRUSTED_ROOTS names no file: ${HALVEX_TRUSTED_ROOTS}")
endif()

set(HALVEX_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in" "${HALVEX_GENERATED_DIR}/build_settings.hpp" @ONLY)

set(HALVEX_TRUSTED_ROOTS_CPP "${HALVEX_GENERATED_DIR}/trusted_roots_data.cpp")
add_custom_command(OUTPUT "${HALVEX_TRUSTED_ROOTS_CPP}"
  COMMAND ${CMAKE_COMMAND} -DINPUT=${HALVEX_TRUSTED_ROOTS} -DOUTPUT=${HALVEX_TRUSTED_ROOTS_CPP}
    -P "${CMAKE_CURRENT_LIST_DIR}/embed_roots.cmake"
  DEPENDS "${HALVEX_TRUSTED_ROOTS}" "${CMAKE_CURRENT_LIST_DIR}/embed_roots.cmake"
  COMMENT "Embedding the trusted root certificates")
