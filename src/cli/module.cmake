# The application's assets come from its home folder through the script shell's asset source,
# and `check` runs the script shell's host.
target_link_libraries(mirvo_app_lib PUBLIC rizi_vivuz)
