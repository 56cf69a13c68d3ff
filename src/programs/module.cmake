# The shipped program table and icons, compiled into the library.
file(GLOB PROGRAMS_ICON_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/assets/icons/*)
list(SORT PROGRAMS_ICON_FILES)  # byte order of file names
mirvo_embed(TARGET mirvo_app_lib OUTPUT programs_icons.cpp HEADER src/programs/programs.h
            NAMESPACE mirvo_app::programs TYPE ShippedFile FUNCTION shipped_icons FILES ${PROGRAMS_ICON_FILES})
mirvo_embed(TARGET mirvo_app_lib OUTPUT programs_table.cpp HEADER src/programs/programs.h
            NAMESPACE mirvo_app::programs TYPE ShippedFile FUNCTION shipped_table
            FILES ${CMAKE_CURRENT_LIST_DIR}/assets/programs.json)
# Full Unicode lower-casing of program names.
target_link_libraries(mirvo_app_lib PRIVATE PkgConfig::ICU_UC)
