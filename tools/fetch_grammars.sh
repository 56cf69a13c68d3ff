#!/usr/bin/env bash
# Fetches the TextMate grammars the code editor ships from the npm registry and copies the chosen
# ones into kit/syntax/grammars/, checking the tarball against the integrity string recorded in
# kit/syntax/grammars/LICENSES.md. Run by hand when the grammars are to be updated (after changing
# VERSION and INTEGRITY below, and LICENSES.md with them); the build never runs it.
set -euo pipefail
VERSION=1.32.22
INTEGRITY=sha512-VKWL+UiqlGqbGHonRbrBc0kkqDIHUUiVO/A2rBTBz5LBXKA8Fe2f34O1YiBI7ED37tTUlT3MGmLf9+0F/H4/Ww==
# The grammars shipped: their files in the package's grammars/ folder.
GRAMMARS=(javascript jsx typescript tsx json css html markdown python rust go c cpp cpp-macro shellscript)

root=$(cd "$(dirname "$0")/.." && pwd)
dest=$root/kit/syntax/grammars
grep -qF "$INTEGRITY" "$dest/LICENSES.md" || { echo "LICENSES.md does not record $INTEGRITY" >&2; exit 1; }
work=$(mktemp -d /tmp/mirvo-grammars.XXXXXX); trap 'rm -rf "$work"' EXIT
cd "$work"
npm pack --silent "tm-grammars@$VERSION" >/dev/null
tarball=tm-grammars-$VERSION.tgz
actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [[ $actual != "$INTEGRITY" ]]; then
  echo "integrity mismatch: expected $INTEGRITY, got $actual" >&2
  exit 1
fi
tar -xzf "$tarball"
install -m644 package/LICENSE "$dest/LICENSE"
for g in "${GRAMMARS[@]}"; do
  install -m644 "package/grammars/$g.json" "$dest/$g.json"
done
echo "copied ${#GRAMMARS[@]} grammars of tm-grammars $VERSION into $dest"
