#!/usr/bin/env bash
# Fetches the test corpus of a peer terminal library (Debian source package libvterm 0.1.4)
# into <dest>/t, through a private apt state that knows only a bookworm deb-src line, so the
# machine's sources stay as they were. A corpus already there is kept: the build folder caches
# it between runs. Fails loudly when it cannot be had.
set -euo pipefail
dest=${1:?usage: fetch_peer_corpus.sh <dest>}
version=0.1.4-1
if compgen -G "$dest/t/*.test" >/dev/null && [[ -f "$dest/VERSION" && $(<"$dest/VERSION") == "$version" ]]; then
  echo "peer corpus: cached in $dest"
  exit 0
fi
work=$(mktemp -d /tmp/mirvo-peer-corpus.XXXXXX); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  > "$work/sources.list"
apt=(apt-get -qq -o Dir::Etc::sourcelist="$work/sources.list" -o Dir::Etc::sourceparts=/nonexistent
     -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User="$(id -un)")
fail() { echo "peer corpus: FAILED: $*" >&2; exit 1; }
"${apt[@]}" update || fail "apt-get update of the private bookworm source list failed (no network to Debian?)"
(cd "$work/src" && "${apt[@]}" source --download-only --tar-only "libvterm=$version") ||
  fail "apt-get source libvterm=$version failed"
tarball=$(compgen -G "$work/src/libvterm_*.orig.tar.*" | head -1) || fail "no libvterm source tarball downloaded"
mkdir -p "$work/x"
tar -xf "$tarball" -C "$work/x" || fail "cannot unpack $tarball"
src=$(compgen -G "$work/x/libvterm-*/t" | head -1) || fail "the source tarball holds no t/ folder"
rm -rf "$dest/t"
mkdir -p "$dest/t"
cp "$src"/*.test "$dest/t/"
echo "$version" > "$dest/VERSION"
echo "peer corpus: $(ls "$dest/t" | wc -l) files in $dest/t"
