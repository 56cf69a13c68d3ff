# The link pattern runs on PCRE2; word and white-space classes come from ICU.
target_link_libraries(mirvo_app_lib PRIVATE PkgConfig::PCRE2 PkgConfig::ICU_UC)
