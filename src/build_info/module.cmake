# Where releases come from and the key they are signed with are settings of the build, written
# into a source of their own so that changing one recompiles only that file. This repository's
# builds reach nothing off the machine unless configured: the addresses default to a local port
# that answers nothing, and without a release key the application never updates itself.
set(MIRVO_RELEASES_BASE "http://127.0.0.1:9" CACHE STRING
    "The release server's base address (app/latest.json, core/latest.json and the changelogs below it)")
set(MIRVO_RELEASE_MEDIA_BASE "http://127.0.0.1:9" CACHE STRING
    "The release-note pictures' host; pictures below it map into MIRVO_NOTES_MEDIA_DIR")
set(MIRVO_GALLERY_URL "" CACHE STRING
    "Where people share layouts and mods, named in the agents' manual; empty: the manual names none")
set(MIRVO_UPDATE_PUBLIC_KEY "" CACHE STRING
    "The release key: base64 of the 32 raw bytes of the Ed25519 public key releases are signed with")
# Test builds let the tests' own processes name a key they made at test start.
if(CMAKE_BUILD_TYPE STREQUAL "CI")
  set(MIRVO_UPDATE_KEY_FROM_ENV_DEFAULT ON)
else()
  set(MIRVO_UPDATE_KEY_FROM_ENV_DEFAULT OFF)
endif()
option(MIRVO_UPDATE_KEY_FROM_ENV "The environment variable MIRVO_UPDATE_PUBLIC_KEY replaces the release key (test builds only)"
       ${MIRVO_UPDATE_KEY_FROM_ENV_DEFAULT})
if(MIRVO_UPDATE_KEY_FROM_ENV)
  set(MIRVO_UPDATE_KEY_FROM_ENV_VALUE true)
else()
  set(MIRVO_UPDATE_KEY_FROM_ENV_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/release_settings.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/release_settings.cpp @ONLY)
target_sources(mirvo_app_lib PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/release_settings.cpp)
