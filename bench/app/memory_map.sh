#!/bin/bash
# Where the idle memory of mirvo-app goes: starts it on a private X server (software GL) with a
# private core and one shell at 1280 x 800, waits until it is idle and prints its resident and
# proportional size by kind of mapping (/proc/PID/smaps), the largest anonymous mappings and the
# threads.
#
#   bench/app/memory_map.sh [build folder]
#
# The build folder (default build/release) holds mirvo-app and mirvo-core. With KEEP=1 the
# application is left running (its process id is printed) for a closer look; CACHE names a cache
# folder to keep between runs (the shader cache of a later start). With MAIN=1 the home starts
# empty, as a person's first start: the main layout, its copies and the welcome.
set -u
cd "$(dirname "$0")/../.."
build=${1:-build/release}
app=$(realpath "$build/src/mirvo-app"); core=$(realpath "$build/core")
fixtures=$PWD/tests/app/window_x11/data
root=$(mktemp -d /tmp/mirvo-memory-XXXXXX)
d=120
while [ -e /tmp/.X11-unix/X$d ] || [ -e /tmp/.X$d-lock ]; do d=$((d + 1)); done
Xvfb :$d -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 200); do [ -e /tmp/.X11-unix/X$d ] && break; sleep 0.05; done

mkdir -p "$root"/{run,config,state,data,cache,home/app/layouts}
chmod 700 "$root/run"
if [ "${MAIN:-0}" != 1 ]; then
  cp "$fixtures/panes.json" "$root/home/app/layouts/panes.json"
  echo '{"layout":"panes","frame.welcomed":"skipped"}' > "$root/home/app/shared.json"
  # Nor this version's release notes, which the first start of a version shows.
  printf '{"last_run": "%s", "presented": []}\n' "$("$app" --version | sed 's/^mirvo-app //')" > "$root/home/app/update-notes.json"
fi
in_env() {
  ${EXEC:-} env -i DISPLAY=:$d HOME="$root/home" XDG_RUNTIME_DIR="$root/run" XDG_CONFIG_HOME="$root/config" \
    XDG_STATE_HOME="$root/state" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="${CACHE:-$root/cache}" PATH="$PATH" \
    MIRVO_APP_HOME="$root/home/app" SHELL=/bin/sh MIRVO_CORE_DIRS="$core" LIBGL_ALWAYS_SOFTWARE=1 MIRVO_MEMORY_BENCH="$root" "$@"
}
end_mine() {
  for p in /proc/[0-9]*; do
    if { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qx "MIRVO_MEMORY_BENCH=$root"; then kill -9 "${p#/proc/}" 2>/dev/null; fi
  done
}

# WRAP: a program to run the application under (a heap profiler, say).
(EXEC=exec in_env ${WRAP:-} "$app" >/dev/null 2>&1) &
apid=$!
if [ -n "${WRAP:-}" ]; then
  for _ in $(seq 200); do
    for p in /proc/[0-9]*; do
      [ "$(cat "$p/comm" 2>/dev/null)" = mirvo-app ] || continue
      { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qx "MIRVO_MEMORY_BENCH=$root" && apid=${p#/proc/}
    done
    [ "$apid" != "$!" ] && break
    sleep 0.05
  done
fi
for _ in $(seq 3000); do in_env "$app" do space.new 2>/dev/null | grep -q terminal && break; sleep 0.02; done
# The window at the size the peers are measured at.
for _ in $(seq 100); do
  win=$(DISPLAY=:$d xdotool search --pid "$apid" 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "${win:-}" ] && DISPLAY=:$d xdotool windowsize "$win" 1280 800
# Idle: the resident size unchanged for two seconds (at most 30 s).
last=0
for _ in $(seq 30); do
  sleep 1
  now=$(awk '/^Rss:/ {print $2}' "/proc/$apid/smaps_rollup")
  [ "$now" = "$last" ] && break
  last=$now
done

echo "== mirvo-app $apid, idle, one shell"
grep -E '^(Rss|Pss|Shared_Clean|Private_Clean|Private_Dirty|Anonymous):' "/proc/$apid/smaps_rollup"
echo "== by kind of mapping (kB)"
awk '
  /^[0-9a-f]+-[0-9a-f]+ / {
    name = (NF >= 6) ? $6 : ""; perms = $2
    if (name == "[heap]") kind = "malloc: main heap"
    else if (name ~ /^\/memfd:zoda-frame/) kind = "frames in shared memory"
    else if (name ~ /^\/memfd:/ || name ~ /^\/dev\/shm/) kind = "other shared memory (" name ")"
    else if (name ~ /(libLLVM|libgallium|swrast|_dri\.so|libGLX_mesa|libEGL_mesa|libglapi)/) kind = "GL driver code"
    else if (name ~ /\/mirvo-app$/) kind = "mirvo-app binary (code, embedded assets)"
    else if (name ~ /\.(ttf|otf|ttc|pcf|pfb)(\.gz)?$/) kind = "font files"
    else if (name ~ /fontconfig/) kind = "fontconfig caches"
    else if (name ~ /\.so/) kind = "other libraries"
    else if (name ~ /^\[stack/) kind = "main stack"
    else if (name ~ /^\[/) kind = name
    else if (name == "") kind = (perms ~ /^---/) ? "anonymous, reserved (guards, arenas)" : "anonymous"
    else kind = "other files (" name ")"
    count[kind]++
  }
  /^Rss:/ { rss[kind] += $2 }
  /^Pss:/ { pss[kind] += $2 }
  END {
    for (k in rss) printf "%8d %8d  %3d  %s\n", rss[k], pss[k], count[k], k
  }' "/proc/$apid/smaps" | sort -rn | awk 'BEGIN { print "     Rss      Pss  maps kind" } { print }'
echo "== largest anonymous mappings (kB: size, Rss)"
awk '
  /^[0-9a-f]+-[0-9a-f]+ / { anon = (NF < 6); range = $1; perms = $2 }
  /^Size:/ { size = $2 }
  /^Rss:/ { if (anon && $2 > 512) printf "%8d %8d  %s %s\n", size, $2, perms, range }' "/proc/$apid/smaps" | sort -k2 -rn | head -25
echo "== threads"
for t in /proc/$apid/task/*; do printf "%s " "$(cat "$t/comm")"; done; echo
if [ "${KEEP:-0}" = 1 ]; then
  echo "left running: mirvo-app $apid on :$d (Xvfb $xpid); root $root"
  exit 0
fi
in_env "$app" do app.quit >/dev/null 2>&1
for _ in $(seq 500); do kill -0 $apid 2>/dev/null || break; sleep 0.01; done
end_mine
kill $xpid; wait $xpid 2>/dev/null
rm -rf "$root"
