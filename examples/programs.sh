# Sourced by the example build scripts, which are called as SCRIPT BUILD_DIR OUT_DIR: checks
# the arguments, makes the output directory and sets build, here and out to the absolute build,
# script and output directories and vorn, pelkor and shot to the programs (from BUILD_DIR
# unless the variables VORN, PELKOR and SNES_SHOT name other ones).

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
# A program path relative to the starting directory, made absolute (the script changes it).
absolute() {
    case $1 in
    */*) (cd "$(dirname "$1")" 2>/dev/null && printf '%s/%s' "$(pwd)" "$(basename "$1")") ||
        printf '%s' "$1" ;;
    *) printf '%s' "$1" ;;
    esac
}
vorn=$(absolute "${VORN-$build/assembler/vorn}")
pelkor=$(absolute "${PELKOR-$build/converter/pelkor}")
shot=$(absolute "${SNES_SHOT-$build/tests/emulator/snes_shot}")
