#!/bin/sh
# Binds the accented letters the tests type to free keycodes of a fresh X
# server ($DISPLAY). xdotool types a letter missing from the keymap by
# remapping a spare keycode and mapping it back right after the key: a
# program that reads the key after the mapping went back (a loaded machine)
# sees a key with no letter and drops it. A bound letter is a plain key.
set -eu
# Lower and upper case of each letter on one keycode.
pairs="aacute Aacute eacute Eacute iacute Iacute oacute Oacute odiaeresis Odiaeresis
odoubleacute Odoubleacute uacute Uacute udiaeresis Udiaeresis udoubleacute Udoubleacute
ediaeresis Ediaeresis ccaron Ccaron amacron Amacron"
free=$(xmodmap -pke | awk 'NF == 3 && $2 > 8 { print $2 }')
set -- $free
# xdotool still needs a spare keycode for any other letter.
keep=4
[ $# -ge $((12 + keep)) ] || { echo "xvfb_keys: only $# free keycodes" >&2; exit 1; }
expressions=
lower=
for name in $pairs; do
  if [ -z "$lower" ]; then
    lower=$name
    continue
  fi
  expressions="$expressions -e 'keycode $1 = $lower $name'"
  shift
  lower=
done
eval "xmodmap $expressions"
