#!/usr/bin/env bash
# Compiles every public header of the framework alone: each must be self-contained, and must
# cost no more than its budget of compiler time on the reference machine: 1.0 s, or the budget
# tools/header_cost_budgets.txt gives it with the reason it needs more. Both fail the run; a
# header fails its budget when it goes over by more than a tenth, the spread of these
# measurements from one run to the next.
# Machines differ (and a busy one is slower), so costs are scaled by how long this machine takes
# for a reference set of standard headers, which costs 0.72 s there; a header over its budget is
# measured three more times, each right after the reference set, and the best of each side
# counts, so that a moment of load elsewhere does not fail the run. The headers listed in
# tools/header_cost_allow.txt are included only by the files that implement a platform or
# instantiate templates, and by tests: they are checked to be self-contained, not timed.
# Usage: tools/header_cost.sh [--report] [jobs]
#   --report  prints every header's cost beside its budget and fails only on a header that does
#             not compile alone (for setting a budget)
set -euo pipefail
cd "$(dirname "$0")/.."
report=0
if [ "${1:-}" = --report ]; then report=1; shift; fi
jobs=${1:-$(nproc)}
cxx=${CXX:-c++}
limit=1.0
reference_cost=0.72
allow=tools/header_cost_allow.txt
budgets=tools/header_cost_budgets.txt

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

# A header's budget: its line in the budgets file ("<header> <seconds> <why>"), else the limit.
budget_of() {
  awk -v h="$1" -v l="$limit" '$1 == h { print $2; found = 1; exit } END { if (!found) print l }' "$budgets"
}

check() {
  local header=$1 errors cost scaled budget
  errors=$(mktemp)
  if ! cost=$(echo "#include \"$header\"" | cost_of /dev/stdin "$errors"); then
    echo "not self-contained: $header"
    head -20 "$errors"
    rm -f "$errors"
    return 1
  fi
  rm -f "$errors"
  grep -qxF "$header" "$allow" && return 0
  budget=$(budget_of "$header")
  if awk -v c="$cost" -v s="$scale" -v b="$budget" 'BEGIN { exit !(c / s > b * 1.1) }'; then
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
  if [ "$report" = 1 ]; then
    echo "$header $scaled (budget $budget)"
  elif awk -v c="$scaled" -v b="$budget" 'BEGIN { exit !(c > b * 1.1) }'; then
    echo "over budget: $header takes ${scaled} s (budget ${budget} s)"
    return 1
  fi
  return 0
}
export -f check cost_of budget_of
export cxx scale limit allow budgets report reference reference_cost generated

# Every budget names a header that exists and is timed.
stale=$(awk '!/^#/ && NF { print $1 }' "$budgets" | while read -r header; do
  { [ -f "$header" ] || [ "$header" = zoda/style/styled_vocabulary.h ]; } && ! grep -qxF "$header" "$allow" || echo "$header"
done)
if [ -n "$stale" ]; then
  echo "[header_cost] budgets for headers that are gone or not timed: $stale"
  exit 1
fi

{ find zoda zoda_gl zoda_linux zoda_test -name '*.h' ! -name '*_internal.h' 2>/dev/null; echo zoda/style/styled_vocabulary.h; } | sort |
  xargs -P "$jobs" -I{} bash -c 'check {}'
echo "[header_cost] every header compiles alone within its budget"
