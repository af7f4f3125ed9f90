#!/usr/bin/env bash
# Builds the x86_64 target and prints the playlist benchmark: 2,000 and 4,000 files added to as many rows of the
# real (hidden) playlist window and 5,000 and 10,000 rows sorted by each column, beside baselines of the same run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" x86_64
exec bash "$root/scripts/wine-run.sh" --prefix "$root/build/x86_64/wineprefix" \
    "$root/build/x86_64/bin/playlist_bench.exe"
