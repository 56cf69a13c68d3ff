# The shipped layouts and the preview picture, compiled into the library.
mirvo_embed(TARGET mirvo_app_lib OUTPUT window_layouts.cpp HEADER src/window/shipped.h
            NAMESPACE mirvo_app::window TYPE ShippedFile FUNCTION shipped_files
            FILES ${CMAKE_CURRENT_LIST_DIR}/assets/layouts/main.json
                  ${CMAKE_CURRENT_LIST_DIR}/assets/layouts/terminals.json
                  ${CMAKE_CURRENT_LIST_DIR}/assets/layouts/win98.json
                  ${CMAKE_CURRENT_LIST_DIR}/assets/layouts/win98.svg)

# The interface font, "Geist" (npm geist 1.7.2, SIL Open Font License, assets/fonts/LICENSE-Geist.txt),
# in the weights the screens and mods draw with, compiled into the library.
mirvo_embed(TARGET mirvo_app_lib OUTPUT window_fonts.cpp HEADER src/window/fonts.h
            NAMESPACE mirvo_app::window TYPE InterfaceFont FUNCTION interface_fonts
            FILES ${CMAKE_CURRENT_LIST_DIR}/assets/fonts/Geist-Regular.ttf
                  ${CMAKE_CURRENT_LIST_DIR}/assets/fonts/Geist-Italic.ttf
                  ${CMAKE_CURRENT_LIST_DIR}/assets/fonts/Geist-Medium.ttf
                  ${CMAKE_CURRENT_LIST_DIR}/assets/fonts/Geist-SemiBold.ttf
                  ${CMAKE_CURRENT_LIST_DIR}/assets/fonts/Geist-Bold.ttf)
