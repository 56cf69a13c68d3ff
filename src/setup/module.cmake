# The application icon the setup window shows, compiled into the library.
mirvo_embed(TARGET mirvo_app_lib OUTPUT setup_icon.cpp HEADER src/setup/shipped.h
            NAMESPACE mirvo_app::setup TYPE ShippedFile FUNCTION shipped_files
            FILES ${CMAKE_CURRENT_LIST_DIR}/assets/icon.png)
