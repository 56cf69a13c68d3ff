# The key file's vocabulary reads keystrokes and contexts with the framework's parsers and
# registers its actions in the framework's registry; a command text is bound through the shell's
# string-named action.
target_link_libraries(mirvo_app_lib PUBLIC zoda rizi_vivuz_action)
