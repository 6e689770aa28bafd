#!/bin/sh
# Builds the Debian package of a build directory, installs it with dpkg, checks that
# both programs and their man pages are installed and work, removes it again and
# checks that they are gone. Needs root and dpkg.
# Usage: check_deb.sh <build directory>
set -eu
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cmake --build "$build" --target vorn pelkor >/dev/null
(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$out"/*.deb)
package=$(dpkg-deb --field "$deb" Package)
echo "built $(basename "$deb")"
dpkg-deb --field "$deb" Depends

if dpkg -s "$package" >/dev/null 2>&1; then
  echo "$package is installed already; not touching it"
  exit 1
fi
dpkg -i "$deb" >/dev/null
fail() { echo "$1"; dpkg -r "$package" >/dev/null 2>&1 || true; exit 1; }
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/vorn ./usr/bin/pelkor ./usr/share/man/man1/vorn.1 ./usr/share/man/man1/pelkor.1; do
  echo "$contents" | grep -q " $file\$" || fail "not in the package: $file"
done
installed="/usr/bin/vorn /usr/bin/pelkor"
# Minimal images often tell dpkg to leave out man pages; then only the package holds them.
if grep -qs "path-exclude[= ]*/usr/share/man" /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg leaves out man pages here: the installed pages are not checked"
else
  installed="$installed /usr/share/man/man1/vorn.1 /usr/share/man/man1/pelkor.1"
fi
for file in $installed; do
  [ -f "$file" ] || fail "not installed: $file"
done
/usr/bin/vorn | grep -q "usage: VORN" || fail "installed vorn does not run"
/usr/bin/pelkor | grep -q "usage: PELKOR" || fail "installed pelkor does not run"
if command -v man >/dev/null && [ -f /usr/share/man/man1/vorn.1 ]; then
  MANWIDTH=80 man vorn 2>/dev/null | grep -q "cross-assembler" || fail "man vorn shows no page"
  MANWIDTH=80 man pelkor 2>/dev/null | grep -q "SNES tiles" || fail "man pelkor shows no page"
fi

dpkg -r "$package" >/dev/null
for file in /usr/bin/vorn /usr/bin/pelkor /usr/share/man/man1/vorn.1 /usr/share/man/man1/pelkor.1; do
  [ ! -e "$file" ] || { echo "left behind after removal: $file"; exit 1; }
done
echo "$package installed and removed cleanly"
