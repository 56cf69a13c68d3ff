# The shipped mods (assets/mods/<mod>/...) and frame screens (assets/frame/<screen>/...), compiled
# into the library as tables of (path inside the folder, bytes) in byte order of paths. A new
# file needs no edit here: the globs are looked at again at every build.
file(GLOB_RECURSE MODS_SHIPPED_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/assets/mods/*)
list(SORT MODS_SHIPPED_FILES)
mirvo_embed(TARGET mirvo_app_lib OUTPUT mods_shipped.cpp HEADER src/mods/shipped.h
            NAMESPACE mirvo_app::mods TYPE ShippedFile FUNCTION shipped_mods
            BASE ${CMAKE_CURRENT_LIST_DIR}/assets/mods FILES ${MODS_SHIPPED_FILES})
file(GLOB_RECURSE MODS_FRAME_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/assets/frame/*)
list(SORT MODS_FRAME_FILES)
mirvo_embed(TARGET mirvo_app_lib OUTPUT mods_frame.cpp HEADER src/mods/shipped.h
            NAMESPACE mirvo_app::mods TYPE ShippedFile FUNCTION shipped_frame
            BASE ${CMAKE_CURRENT_LIST_DIR}/assets/frame FILES ${MODS_FRAME_FILES})
# Host values and futures of the script shell: what programs, files and agents give scripts.
target_link_libraries(mirvo_app_lib PUBLIC rizi_vivuz)
# The type file of the `mirvo` module, kept whole.
mirvo_embed(TARGET mirvo_app_lib OUTPUT mods_types.cpp HEADER src/mods/shipped.h
            NAMESPACE mirvo_app::mods TYPE ShippedFile FUNCTION shipped_types
            FILES ${CMAKE_CURRENT_LIST_DIR}/assets/mirvo.d.ts)
# The manual for agents (AGENTS.md), kept whole.
mirvo_embed(TARGET mirvo_app_lib OUTPUT mods_manual.cpp HEADER src/mods/shipped.h
            NAMESPACE mirvo_app::mods TYPE ShippedFile FUNCTION shipped_manual
            FILES ${CMAKE_CURRENT_LIST_DIR}/assets/agents_manual.md)
