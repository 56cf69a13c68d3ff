#!/bin/sh
# Asks the terminal this script runs in about the protocols it answers through the program's
# input, and prints every answer readably (ESC and BEL spelled out). Inside a pane:
#   mirvo-pane-demo -- sh tools/pane_demo/protocols.sh
# Each protocol is one small function below; `main` runs them in turn.

esc=$(printf '\033')
bel=$(printf '\007')
st="$esc\\"

# Sends $1 and gives back the terminal's answer: everything it writes until half a second
# passes without a byte. The terminal neither echoes nor edits the answer meanwhile.
request() {
  saved=$(stty -g)
  stty raw -echo min 0 time 5
  printf '%s' "$1" >/dev/tty
  answer=
  while :; do
    part=$(dd bs=65536 count=1 2>/dev/null; printf x)
    part=${part%x}
    [ -z "$part" ] && break
    answer=$answer$part
  done
  stty "$saved"
  printf '%s' "$answer"
}

# The answer with its control characters named.
readable() {
  printf '%s' "$1" | sed "s/$esc/<ESC>/g; s/$bel/<BEL>/g"
  printf '\n'
}

# Sends the request $2 and prints the answer under the label $1.
ask() {
  printf '%s\n' "$1"
  answer=$(request "$2")
  if [ -z "$answer" ]; then
    printf '  (no answer)\n'
  else
    printf '  '
    readable "$answer"
  fi
}

# Glyphs: the outline formats the terminal takes, a square registered for U+E000 (a glyf record
# of four corners, 100 font units a side, in base64), then whether U+E000 has a glyph.
glyph_support() {
  ask "glyph protocol: support" "${esc}_25a1;s$st"
}

glyph_register() {
  ask "glyph protocol: register a square at U+E000" "${esc}_25a1;r;cp=e000;AAEAAAAAAAAAAAADAAAxMzUjZGRk$st"
}

glyph_query() {
  ask "glyph protocol: query U+E000" "${esc}_25a1;q;cp=e000$st"
}

# Drag and drop: which protocol the terminal speaks, then a drag out, which it refuses.
dnd_query() {
  ask "drag and drop: query" "${esc}]72;t=q:i=5$st"
}

dnd_drag_out() {
  ask "drag and drop: drag out" "${esc}]72;t=P:i=5$bel"
}

main() {
  glyph_support
  glyph_register
  glyph_query
  dnd_query
  dnd_drag_out
  printf 'Press Enter to end.\n'
  read -r _
}

main
