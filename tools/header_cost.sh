#!/usr/bin/env bash
# Compiles every public header of the framework alone: each must be self-contained (this fails
# the run) and, unless listed in tools/header_cost_allow.txt, should cost under 1.0 s of compiler
# time on the reference machine. Compile times swing with the machine and its load, so a header
# over the budget is reported and fails the run only with --strict; the forbidden includes that
# make a header heavy are refused outright by tools/check_zoda.sh. Machines differ (and a busy
# one is slower), so costs are scaled by how long this machine takes for the reference set of
# standard headers, which costs 0.72 s there. The listed
# headers are included only by the files that implement a platform or instantiate templates,
# and by tests; they are still checked to be self-contained.
# Usage: tools/header_cost.sh [--strict] [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
strict=0
if [ "${1:-}" = --strict ]; then strict=1; shift; fi
jobs=${1:-$(nproc)}
cxx=${CXX:-c++}
limit=1.0
reference_cost=0.72
allow=tools/header_cost_allow.txt

# The generated styling vocabulary (zoda/style/styled_vocabulary.h) is made afresh and checked too.
generated=$(mktemp -d)
trap 'rm -rf "$generated"' EXIT
python3 tools/gen_styled.py "$generated"

# Compiler time (user + system, seconds) of one translation unit read from standard input.
cost_of() {
  local times
  times=$( { TIMEFORMAT='%U %S'; time "$cxx" -std=c++23 -fsyntax-only -I. -I"$generated" -x c++ - >/dev/null 2>"$2"; } 2>&1) || return 1
  echo "$times" | tail -1 | awk '{print $1 + $2}'
}

reference='#include <memory>
#include <string>
#include <vector>
#include <optional>
#include <functional>
#include <expected>
#include <span>
#include <coroutine>'
# The reference set is measured as the headers are: `jobs` compilers at once, so the machine's
# sharing of its cores (and whatever else runs) weighs on both sides alike; the median counts.
export cxx generated
export -f cost_of
best=$(seq $((jobs * 2)) | xargs -P "$jobs" -I{} bash -c 'echo "$0" | cost_of /dev/stdin /dev/null' "$reference" | sort -n |
  awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
scale=$(awk -v m="$best" -v r="$reference_cost" 'BEGIN { print m / r }')
echo "[header_cost] reference set: ${best} s here (${reference_cost} s on the reference machine)"

check() {
  local header=$1 errors cost scaled
  errors=$(mktemp)
  if ! cost=$(echo "#include \"$header\"" | cost_of /dev/stdin "$errors"); then
    echo "not self-contained: $header"
    head -20 "$errors"
    rm -f "$errors"
    return 1
  fi
  rm -f "$errors"
  grep -qxF "$header" "$allow" && return 0
  # A busy machine is noisy: under --strict, a header over the limit is measured three more
  # times, each right after the reference set, and the best of each side counts.
  if [ "$strict" = 1 ] && awk -v c="$cost" -v s="$scale" -v l="$limit" 'BEGIN { exit !(c / s >= l) }'; then
    local best_ref=
    for _ in 1 2 3; do
      ref=$(echo "$reference" | cost_of /dev/stdin /dev/null)
      again=$(echo "#include \"$header\"" | cost_of /dev/stdin /dev/null)
      best_ref=$(awk -v a="${best_ref:-$ref}" -v b="$ref" 'BEGIN { print (b < a ? b : a) }')
      cost=$(awk -v a="$cost" -v b="$again" 'BEGIN { print (b < a ? b : a) }')
    done
    scale=$(awk -v m="$best_ref" -v r="$reference_cost" 'BEGIN { print m / r }')
  fi
  scaled=$(awk -v c="$cost" -v s="$scale" 'BEGIN { printf "%.2f", c / s }')
  if awk -v c="$scaled" -v l="$limit" 'BEGIN { exit !(c >= l) }'; then
    echo "over budget: $header takes ${scaled} s (budget ${limit} s)"
    [ "$strict" = 1 ] && return 1
  fi
  return 0
}
export -f check cost_of
export cxx scale limit allow strict reference reference_cost generated

{ find zoda zoda_gl zoda_linux zoda_test -name '*.h' ! -name '*_internal.h' 2>/dev/null; echo zoda/style/styled_vocabulary.h; } | sort |
  xargs -P "$jobs" -I{} bash -c 'check {}'
echo "[header_cost] every header compiles alone"
