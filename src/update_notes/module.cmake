# The application's own changelog, compiled into the library.
mirvo_embed(TARGET mirvo_app_lib OUTPUT update_notes_changelog.cpp HEADER src/update_notes/shipped.h
            NAMESPACE mirvo_app::update_notes TYPE ShippedFile FUNCTION shipped_changelog
            FILES ${CMAKE_CURRENT_LIST_DIR}/changelog.md)
