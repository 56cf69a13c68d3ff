# The emulator handle reads the terminal library through its C interface.
target_link_libraries(mirvo_app_lib PUBLIC dededoz)
