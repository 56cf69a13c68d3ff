# Third-party libraries, all from Debian 12 except QuickJS and simdutf (built by scripts/setup
# from Debian's next-release source packages into /usr/local, found through pkg-config).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
list(APPEND CMAKE_PREFIX_PATH /usr/local)
set(ENV{PKG_CONFIG_PATH} "/usr/local/lib/pkgconfig:$ENV{PKG_CONFIG_PATH}")

pkg_check_modules(QUICKJS REQUIRED IMPORTED_TARGET quickjs>=2025.04.26)   # PkgConfig::QUICKJS
pkg_check_modules(SIMDUTF REQUIRED IMPORTED_TARGET simdutf>=6.0)          # PkgConfig::SIMDUTF
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET cmark-gfm-static>=0.29.0.gfm.13)  # PkgConfig::CMARK_GFM (Markdown import)
find_package(fmt REQUIRED)                                                # fmt::fmt
find_package(ZLIB REQUIRED)                                               # ZLIB::ZLIB (kitty image inflation)
find_package(PNG REQUIRED)                                                # PNG::PNG
find_package(JPEG REQUIRED)                                               # JPEG::JPEG (libjpeg-turbo)
find_package(GIF REQUIRED)                                                # GIF::GIF (giflib)
find_package(TIFF REQUIRED)                                               # TIFF::TIFF (headers; opened on first use)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)     # PkgConfig::WEBP
pkg_check_modules(SVG REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)       # PkgConfig::SVG (headers; opened on first use)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)            # PkgConfig::LIBXML2 (text view SVGs checked for file references)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)        # PkgConfig::FONTCONFIG
find_package(hwy REQUIRED)                                                # hwy::hwy (headers of the run-time SIMD dispatch)
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)                       # PkgConfig::GLU (the path fill tessellator)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)                  # PkgConfig::CURL (images over HTTP; headers, opened on first use)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)                 # PkgConfig::ICU_UC
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)              # PkgConfig::PCRE2 (bounded regular expressions)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)                  # PkgConfig::IDN2 (international domain names in URLs)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)                   # PkgConfig::GUMBO (HTML5 parsing of rich text)
pkg_check_modules(ONIG REQUIRED IMPORTED_TARGET oniguruma)                # PkgConfig::ONIG (the code editor's grammar patterns)
find_package(Python3 REQUIRED COMPONENTS Interpreter)                     # table generators
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)                   # PkgConfig::VTERM (throughput comparison)
pkg_check_modules(LIBTSM REQUIRED IMPORTED_TARGET libtsm)                 # PkgConfig::LIBTSM (throughput comparison)

# Libraries that only some features need are opened by the code on first use
# (zoda/base/shared_library.h) instead of by the dynamic loader at every start: a target takes
# only their headers.
function(mirvo_use_headers_of target)
  foreach(dependency ${ARGN})
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${dependency},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${dependency},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
endfunction()
