#!/bin/sh
# Builds the bundled demo into OUT_DIR: converts the art with pelkor, assembles the program with
# vorn (demo.bin, demo.smc, demo.lst, demo.sym) and, when an emulator core is installed, runs
# the ROM headless for a second and saves its last frame as demo.png.
#
# Usage: build-demo.sh BUILD_DIR OUT_DIR
# The programs are taken from BUILD_DIR; the variables VORN, PELKOR and SNES_SHOT name other
# ones, and an empty SNES_SHOT skips the screenshot.
set -eu

# shellcheck source-path=SCRIPTDIR source=programs.sh
. "$(dirname "$0")/programs.sh"
frames=60

sh "$here/art/convert.sh" "$pelkor" "$out"

# vorn reads its includes and binary files from the working directory, so it works on copies.
cp "$here"/demo/*.asm "$here"/demo/*.s "$out"/
cd "$out"
rm -f demo.bin demo.smc demo.lst demo.sym demo.png
if ! log=$("$vorn" '-ls$' demo.asm) || [ ! -f demo.smc ]; then
    printf '%s\n' "$log" >&2
    echo "vorn failed" >&2
    exit 1
fi
# A run that counted errors fails the build, with the reports from the listing.
case "$log" in
*"errors=0"*) ;;
*)
    grep 'error #' demo.lst >&2 || printf '%s\n' "$log" >&2
    echo "vorn reported errors in demo.asm" >&2
    exit 1
    ;;
esac
for file in demo.bin demo.smc demo.lst demo.sym; do
    echo "wrote $out/$file"
done

if [ -z "$shot" ]; then
    exit 0
fi
if [ ! -x "$shot" ]; then
    echo "no screenshot: $shot is not built"
    exit 0
fi
status=0
"$shot" demo.smc "$frames" demo.png || status=$?
case $status in
0) echo "wrote $out/demo.png" ;;
77) echo "no screenshot: no emulator core installed" ;;
*)
    echo "snes_shot failed" >&2
    exit 1
    ;;
esac
