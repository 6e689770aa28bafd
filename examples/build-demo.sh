#!/bin/sh
# Builds the bundled demo: converts the art with pelkor (when it is bundled)
# and assembles the program with vorn. Usage: build-demo.sh BUILD_DIR OUT_DIR
set -e
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

if [ -x "$here/art/convert.sh" ] || [ -f "$here/art/convert.sh" ]; then
  sh "$here/art/convert.sh" "$build/converter/pelkor" "$out"
fi

cp "$here"/demo/*.asm "$here"/demo/*.s "$out"/
cd "$out"
"$build/assembler/vorn" -ls$ demo.asm
echo "wrote: $out/demo.bin $out/demo.smc $out/demo.lst $out/demo.sym"
