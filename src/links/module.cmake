# Word and white-space classes come from ICU; the link pattern runs on support/regex.
target_link_libraries(mirvo_app_lib PRIVATE PkgConfig::ICU_UC)
