# The two built-in alert clips, compiled into the library.
mirvo_embed(TARGET mirvo_app_lib OUTPUT sound_clips.cpp HEADER src/sound/sound.h NAMESPACE mirvo_app::sound
            TYPE ShippedFile FUNCTION shipped_clips
            FILES ${CMAKE_CURRENT_LIST_DIR}/assets/blocked.mp3 ${CMAKE_CURRENT_LIST_DIR}/assets/done.mp3)
