# The shipped layouts and the preview picture, compiled into the library.
mirvo_embed(TARGET mirvo_app_lib OUTPUT window_layouts.cpp HEADER src/window/shipped.h
            NAMESPACE mirvo_app::window TYPE ShippedFile FUNCTION shipped_files
            FILES ${CMAKE_CURRENT_LIST_DIR}/assets/layouts/main.json
                  ${CMAKE_CURRENT_LIST_DIR}/assets/layouts/terminals.json
                  ${CMAKE_CURRENT_LIST_DIR}/assets/layouts/win98.json
                  ${CMAKE_CURRENT_LIST_DIR}/assets/layouts/win98.svg)
