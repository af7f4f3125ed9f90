#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's environment:
#   wine-run.sh [--prefix DIR] program.exe [arguments...]
# Without a display it runs inside a private Xvfb.
set -euo pipefail
if [ "${1:-}" = --prefix ]; then WINEPREFIX=$(realpath -m "$2"); export WINEPREFIX; shift 2; fi
: "${WINEPREFIX:?set WINEPREFIX or pass --prefix}"
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_prepare_prefix
if [ -z "${DISPLAY:-}" ]; then
    export VELA_PRIVATE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "${BASH_SOURCE[0]}" "$@"
fi
[ -n "${VELA_PRIVATE_XVFB:-}" ] && wine_ensure_unmanaged
wine_start_services
if [ -z "${VELA_OUTPUT_THROUGH_FILE:-}" ]; then
    exec env LC_ALL=$WINE_LOCALE wine "$@"
fi
# A program that a test started and that outlives the test program keeps the output it inherited open,
# and ctest waits for that output to close until its timeout. Through a file, only the file is kept open;
# what the program writes still reaches ctest as it comes.
out=$(mktemp)
env LC_ALL=$WINE_LOCALE wine "$@" >"$out" 2>&1 &
program=$!
tail -n +1 -f --pid="$program" "$out" &
follower=$!
set +e
wait "$program"
status=$?
wait "$follower"
rm -f "$out"
exit "$status"
