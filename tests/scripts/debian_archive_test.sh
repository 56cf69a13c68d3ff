#!/usr/bin/env bash
# scripts/debian-archive finds the archive of the bookworm entry in one-line and deb822 sources,
# passes over other suites and source-only entries, and names what it looked for when none fits.
set -uo pipefail
script=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0

# Sources in a private apt configuration: $1 is the one-line file's text, $2 a deb822 file's.
check() {
  local name=$1 oneline=$2 deb822=$3 want=$4
  rm -rf "$work/etc"; mkdir -p "$work/etc/parts" "$work/lists"
  printf '%b' "$oneline" > "$work/etc/sources.list"
  [[ -n $deb822 ]] && printf '%b' "$deb822" > "$work/etc/parts/archive.sources"
  printf 'Dir::Etc::sourcelist "%s";\nDir::Etc::sourceparts "%s";\nDir::State::Lists "%s";\n' \
    "$work/etc/sources.list" "$work/etc/parts" "$work/lists" > "$work/apt.conf"
  local got status
  got=$(APT_CONFIG="$work/apt.conf" "$script" 2>"$work/err"); status=$?
  if [[ $want == error ]]; then
    if (( status == 0 )) || ! grep -q 'no "deb" entry for the suite "bookworm"' "$work/err" ||
       ! grep -q "$work/etc/sources.list" "$work/err"; then
      echo "FAIL $name: status $status, out '$got', err '$(cat "$work/err")'"; failures=$((failures + 1))
    fi
  elif (( status != 0 )) || [[ $got != "$want" ]]; then
    echo "FAIL $name: status $status, got '$got', want '$want'"; failures=$((failures + 1))
  fi
}

check one-line 'deb http://mirror.example/debian bookworm-updates main\ndeb [signed-by=/k.gpg] http://mirror.example/debian/ bookworm main\n' '' \
  http://mirror.example/debian
check deb822 '' 'Types: deb-src deb\nURIs: https://proxy.example/deb/\nSuites: bookworm-security bookworm\nComponents: main\n' \
  https://proxy.example/deb
check source-only 'deb-src http://mirror.example/debian bookworm main\n' '' error
check none '' '' error
check other-suite 'deb http://mirror.example/debian trixie main\n' '' error
(( failures == 0 )) && echo "debian-archive: all cases pass"
exit $(( failures > 0 ))
