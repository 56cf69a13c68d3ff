#!/usr/bin/env bash
# The framework's source rules that the compiler cannot check:
# - stored callbacks never capture by reference ([&]): they outlive the frame that made them;
# - a cast to a pointer type (from void*) happens only in the type-checked downcasts
#   (Box::downcast, AnyRef::downcast, ArenaRef/AnyArenaRef::downcast, the arena's drop routine,
#   FnRef's thunk), and in the bridges to the C image and SVG libraries, to Xlib's input methods,
#   to the X server's image requests (`quad_frame.cpp`), to the GLU tessellator, to libcurl, to
#   sd-bus (`bus_context`, the accessibility bridge's object tables) and to libsecret
#   (`services/credentials.cpp`), whose callbacks and containers hand back the untyped pointers
#   they were given and whose buffers are bytes;
# - an x_internal.h is included only from its own folder;
# - std::function is not used (its copyable callables cannot hold tasks or subscriptions);
# - a statement with `co_await` makes no lambda and no braced temporary (an awaiter or argument
#   `T{...}`): g++ 12 destroys such a temporary of the awaiting statement twice; it is made in a
#   statement of its own, then awaited;
# - public headers leave the heavy includes to .cpp files: <regex>, <filesystem>, streams,
#   <chrono>, <thread>, and the X11, GL, font, shaping and JSON libraries.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
fail() {
  echo "$1"
  status=1
}

areas="zoda zoda_gl zoda_linux zoda_test kit src"
sources=$(find $areas \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)
[ -z "$sources" ] && exit 0

hits=$(grep -nE '(^|[^A-Za-z0-9_])(listener|subscribe|observe|defer_in|on_[a-z_]+|spawn)\(\s*\[&' $sources)
[ -n "$hits" ] && fail "stored callbacks must capture by value, not [&]:
$hits"

cast_allowed='^(zoda/base/box\.h|zoda/base/shared_string\.(h|cpp)|zoda/base/shared_library\.h|zoda/base/arena\.h|zoda/base/callback\.h|zoda/element/any_element\.h|zoda/image/[a-z_]+\.cpp|zoda/image/svg_renderer\.cpp|zoda/scene/path_builder\.cpp|zoda/platform/curl_http_client\.cpp|zoda_gl/damage\.cpp|zoda_gl/scene_damage\.cpp|zoda_gl/shm_present\.cpp|zoda_linux/quad_frame\.cpp|zoda_linux/xim\.cpp|zoda_linux/a11y/bridge\.cpp|zoda_linux/services/session_bus\.h|zoda_linux/services/credentials\.cpp):'
hits=$(grep -nE '(static|reinterpret)_cast<[^<>]*\*>\(' $(echo "$sources" | grep -E '^zoda') | grep -vE "$cast_allowed")
[ -n "$hits" ] && fail "casts to pointer types belong in the checked downcasts only:
$hits"

while IFS=: read -r file _ line; do
  included=$(echo "$line" | sed -E 's/.*#include "([^"]+)".*/\1/')
  [ "$(dirname "$included")" = "$(dirname "$file")" ] || fail "$file includes $included from another folder"
done < <(grep -nE '#include "[^"]*_internal\.h"' $sources)

hits=$(grep -nE 'std::function\b' $(echo "$sources" | grep -E '^zoda'))
[ -n "$hits" ] && fail "use zoda::Callback, not std::function:
$hits"

hits=$(awk '
  FNR == 1 { open_at = 0 }
  /co_await/ && !open_at { open_at = FNR; statement = "" }
  open_at {
    statement = statement $0
    if ($0 ~ /;/) {
      if (statement ~ /co_await.*\[[^]]*\][ \t]*(\(|\{|mutable)/) print FILENAME ":" open_at
      else if (statement !~ /operator co_await/ && statement ~ /co_await.*[A-Za-z0-9_>][ \t]*\{[ \t]*[^} \t]/)
        print FILENAME ":" open_at
      open_at = 0
    }
  }' $sources)
[ -n "$hits" ] && fail "make the task or awaiter in a statement of its own, then co_await it (g++ 12 frees a lambda or braced temporary of the awaiting statement twice):
$hits"

headers=$(echo "$sources" | grep -E '^zoda.*\.h$' | grep -v '_internal\.h$')
heavy='#include <(regex|filesystem|[io]?f?stream|sstream|iostream|chrono|thread|X11/|xcb/|xkbcommon/|EGL/|GL/|GLES|epoxy/|ft2build|freetype|hb[.-]|harfbuzz/|nlohmann/|fmt/)'
hits=$(grep -nE "$heavy" $headers)
[ -n "$hits" ] && fail "heavy includes belong in .cpp files, not public headers:
$hits"

[ $status -eq 0 ] && echo "[check_zoda] framework source rules hold"
exit $status
