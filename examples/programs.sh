# shellcheck shell=sh disable=SC2034,SC2154 # sets variables for the sourcing script, which sets frames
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

# assemble NAME [OPTION...]: assembles NAME.asm in the working directory with -ls$ and the
# options; a failed run, or one that counted errors, ends the build with the reports.
assemble() {
    name=$1
    shift
    rm -f "$name.bin" "$name.smc" "$name.lst" "$name.sym" "$name.png"
    if ! log=$("$vorn" "$@" '-ls$' "$name.asm") || [ ! -f "$name.smc" ]; then
        printf '%s\n' "$log" >&2
        echo "vorn failed" >&2
        exit 1
    fi
    case "$log" in
    *"errors=0"*) ;;
    *)
        grep 'error #' "$name.lst" >&2 || printf '%s\n' "$log" >&2
        echo "vorn reported errors in $name.asm" >&2
        exit 1
        ;;
    esac
    for file in "$name.bin" "$name.smc" "$name.lst" "$name.sym"; do
        echo "wrote $out/$file"
    done
}

# screenshot NAME [SNES_SHOT ARGUMENT...]: runs NAME.smc for $frames frames and saves the last
# one as NAME.png, when the screenshot tool is built and an emulator core is installed.
screenshot() {
    name=$1
    shift
    if [ -z "$shot" ]; then
        return 0
    fi
    if [ ! -x "$shot" ]; then
        echo "no screenshot: $shot is not built"
        return 0
    fi
    status=0
    "$shot" "$@" "$name.smc" "$frames" "$name.png" || status=$?
    case $status in
    0) echo "wrote $out/$name.png" ;;
    77) echo "no screenshot: no emulator core installed" ;;
    *)
        echo "snes_shot failed" >&2
        exit 1
        ;;
    esac
}
