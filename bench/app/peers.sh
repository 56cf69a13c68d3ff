#!/bin/sh
# mirvo-app beside xterm and alacritty: start-up, memory, widening with history, keystroke to
# screen and a 64 MiB cat, in interleaved rounds on one private X server, with ratios.
#
#   bench/app/peers.sh [build folder] [rounds]
#
# The build folder (default build/release) is configured with -DMIRVO_BENCH=ON; mirvo-app,
# mirvo-core and peers_bench are built in it when missing. xterm and alacritty are installed
# with apt when missing: for this bench only, never for the application. The terminals run on
# the cores of PEERS_CPUS (default 6,7) when the machine has them. PEERS_ONLY=keys measures the
# start and the keystrokes alone.
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build/release}
rounds=${2:-5}

missing=""
command -v xterm >/dev/null 2>&1 || missing="$missing xterm"
command -v alacritty >/dev/null 2>&1 || missing="$missing alacritty"
if [ -n "$missing" ]; then
  echo "installing$missing for the bench" >&2
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y $missing >&2; else sudo apt-get install -y $missing >&2; fi
fi

if [ ! -x "$build/bench/app/peers_bench" ] || [ ! -x "$build/src/mirvo-app" ] || [ ! -x "$build/core/mirvo-core" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRVO_TESTS=OFF -DMIRVO_BENCH=ON
  cmake --build "$build" -j 2 --target mirvo-app mirvo-core peers_bench
fi

if [ -z "${PEERS_CPUS+set}" ] && [ "$(nproc)" -ge 8 ]; then PEERS_CPUS=6,7; fi
export PEERS_CPUS="${PEERS_CPUS:-}"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; terminals on cores: ${PEERS_CPUS:-any}" >&2
exec "$build/bench/app/peers_bench" "$build/src/mirvo-app" "$build/core" "$rounds" xterm alacritty
