# The terminal font, "JetBrains Mono" (Debian's fonts-jetbrains-mono, SIL Open Font License), in
# the two weights and two styles the grid draws with, compiled into the library.
set(TERMINAL_FONT_DIR /usr/share/fonts/truetype/jetbrains-mono)
set(TERMINAL_FONT_FILES ${TERMINAL_FONT_DIR}/JetBrainsMono-Medium.ttf ${TERMINAL_FONT_DIR}/JetBrainsMono-MediumItalic.ttf
                        ${TERMINAL_FONT_DIR}/JetBrainsMono-Bold.ttf ${TERMINAL_FONT_DIR}/JetBrainsMono-BoldItalic.ttf)
foreach(font IN LISTS TERMINAL_FONT_FILES)
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: scripts/setup installs fonts-jetbrains-mono")
  endif()
endforeach()
mirvo_embed(TARGET mirvo_app_lib OUTPUT terminal_fonts.cpp HEADER src/terminal/fonts.h
            NAMESPACE mirvo_app::terminal TYPE EmbeddedFont FUNCTION embedded_fonts FILES ${TERMINAL_FONT_FILES})
