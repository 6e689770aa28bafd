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
assemble demo

screenshot demo
