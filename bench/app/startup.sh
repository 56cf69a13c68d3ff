#!/bin/bash
# The start-up timeline of mirvo-app on a private X server: each round starts it cold (no core
# running) and then again over the running core, asks for a space as soon as the window takes
# commands, and quits once the shell's first output arrived; printed are the medians of each
# start-up step (MIRVO_APP_LOG=startup=debug), in milliseconds since the process began.
#
#   bench/app/startup.sh [build folder] [rounds] [cpus]
#
# The build folder (default build/release) holds mirvo-app and mirvo-core; the application runs
# on the cores given (a taskset list, default 4-7). The logs stay in $OUT (default a new folder).
# LAYOUT=main starts the shipped main layout (its mods drawn) in place of the terminals-only one.
set -u
cd "$(dirname "$0")/../.."
build=${1:-build/release}; rounds=${2:-5}; cpus=${3:-4-7}
app=$(realpath "$build/src/mirvo-app"); core=$(realpath "$build/core")
fixtures=$PWD/tests/app/window_x11/data
root=$(mktemp -d /tmp/mirvo-startup-XXXXXX)
d=90
while [ -e /tmp/.X11-unix/X$d ] || [ -e /tmp/.X$d-lock ]; do d=$((d + 1)); done
Xvfb :$d -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 200); do [ -e /tmp/.X11-unix/X$d ] && break; sleep 0.05; done
# A client that holds the server, so that it does not reset between starts.
DISPLAY=:$d xprop -root -spy >/dev/null 2>&1 &
holder=$!

end_mine() {
  for p in /proc/[0-9]*; do
    if { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qx "MIRVO_STARTUP_BENCH=$root"; then kill -9 "${p#/proc/}" 2>/dev/null; fi
  done
}
prepare() {
  end_mine
  rm -rf "$root"/{run,config,state,data,cache,home}
  mkdir -p "$root"/{run,config,state,data,cache,home/app/layouts}
  chmod 700 "$root/run"
  cp "$fixtures/panes.json" "$root/home/app/layouts/panes.json"
  echo "{\"layout\":\"${LAYOUT:-panes}\",\"frame.welcomed\":\"skipped\"}" > "$root/home/app/shared.json"
  # Nor this version's release notes, which the first start of a version shows.
  printf '{"last_run": "%s", "presented": []}\n' "$("$app" --version | sed 's/^mirvo-app //')" > "$root/home/app/update-notes.json"
}
start() {  # $1: log file
  env -i DISPLAY=:$d HOME="$root/home" XDG_RUNTIME_DIR="$root/run" XDG_CONFIG_HOME="$root/config" \
    XDG_STATE_HOME="$root/state" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" PATH="$PATH" \
    MIRVO_APP_HOME="$root/home/app" \
    SHELL=/bin/sh MIRVO_CORE_DIRS="$core" MIRVO_APP_LOG=startup=debug MIRVO_STARTUP_BENCH="$root" \
    taskset -c "$cpus" "$app" > "$1" 2>&1 &
  apid=$!
  # A space as soon as the window takes commands.
  for _ in $(seq 3000); do
    env -i HOME="$root/home" XDG_RUNTIME_DIR="$root/run" XDG_CONFIG_HOME="$root/config" PATH="$PATH" MIRVO_APP_HOME="$root/home/app" \
      "$app" do space.new 2>/dev/null | grep -q terminal && break
    sleep 0.01
  done
  for _ in $(seq 3000); do grep -q "first terminal output" "$1" && break; sleep 0.01; done
  sleep 0.5
  env -i HOME="$root/home" XDG_RUNTIME_DIR="$root/run" XDG_CONFIG_HOME="$root/config" PATH="$PATH" MIRVO_APP_HOME="$root/home/app" \
    "$app" do app.quit >/dev/null 2>&1
  for _ in $(seq 1000); do kill -0 $apid 2>/dev/null || break; sleep 0.01; done
  kill -9 $apid 2>/dev/null
  wait $apid 2>/dev/null
}
out=${OUT:-$(mktemp -d /tmp/mirvo-startup-logs-XXXXXX)}
mkdir -p "$out"
for i in $(seq "$rounds"); do
  prepare
  start "$out/cold-$i.log"
  start "$out/reopen-$i.log"
done
end_mine
kill $holder 2>/dev/null
kill $xpid; wait $xpid 2>/dev/null
rm -rf "$root"
# Medians of each step.
for kind in cold reopen; do
  echo "== $kind (median of $rounds; logs in $out)"
  cat "$out"/$kind-*.log | sed -n 's/.*[^0-9]\([0-9][0-9]*\) ms: \(.*\)$/\2\t\1/p' > "$out/$kind.tsv"
  cut -f1 "$out/$kind.tsv" | awk '!seen[$0]++' | while IFS= read -r step; do
    vals=$(awk -F'\t' -v s="$step" '$1 == s {print $2}' "$out/$kind.tsv" | sort -n)
    n=$(echo "$vals" | wc -l)
    printf "%6d ms  %s (%d)\n" "$(echo "$vals" | sed -n "$(( (n + 1) / 2 ))p")" "$step" "$n"
  done
done
