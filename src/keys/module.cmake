# The key file's vocabulary reads keystrokes and contexts with the framework's parsers and
# registers its actions in the framework's registry.
target_link_libraries(mirvo_app_lib PUBLIC zoda)
