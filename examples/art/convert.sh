#!/bin/sh
# Converts the bundled art with pelkor: the picture in normal mode with 4 bitplanes, the font
# in font mode with its glyph names piped in. Leaves the .chr, .map, .rgb and .fnt files in
# OUTDIR and lists them.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 PELKOR OUTDIR" >&2
    exit 2
fi
if [ ! -x "$1" ]; then
    echo "$0: $1 is not a program" >&2
    exit 2
fi
art=$(cd "$(dirname "$0")" && pwd)
pelkor=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkdir -p "$2"
out=$(cd "$2" && pwd)

# pelkor names its files after a base name of at most 8 characters, so it works inside OUTDIR
# on copies of the inputs.
cd "$out"
run() {
    if ! run_log=$("$pelkor" "$@"); then
        printf '%s\n' "$run_log" >&2
        echo "pelkor $* failed" >&2
        exit 1
    fi
}

cp "$art/picture.raw" "$art/picture.pal" .
run picture 64 4 </dev/null
rm picture.raw picture.pal

cp "$art/font.raw" "$art/font.pal" .
font_width=$(( $(wc -c <font.raw) / 8 )) # the font image is 8 rows tall
run -f8 font "$font_width" 4 <"$art/font_replies.txt"
rm font.raw font.pal

for file in picture.chr picture.map picture.rgb font.chr font.rgb font.fnt; do
    echo "wrote $out/$file"
done
