#!/bin/sh
# Installs a build into a fresh staging prefix and checks that both programs and
# their man pages are there and that the installed programs run.
# Usage: check_stage.sh <build directory> <staging directory>
set -eu
build=$1
stage=$2
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
for file in bin/vorn bin/pelkor share/man/man1/vorn.1 share/man/man1/pelkor.1; do
  [ -f "$stage/$file" ] || { echo "not installed: $file"; exit 1; }
done
"$stage/bin/vorn" | grep -q "usage: VORN" || { echo "installed vorn does not run"; exit 1; }
"$stage/bin/pelkor" | grep -q "usage: PELKOR" || { echo "installed pelkor does not run"; exit 1; }
rm -rf "$stage"
echo "installed and removed: $stage"
