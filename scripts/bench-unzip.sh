#!/usr/bin/env bash
# Builds the x86_64 target and prints the unzip benchmark: a release-sized archive (about 30 MB, a few
# hundred files, stored and deflated) made with the zip command, unpacked by the unzip command natively
# under Linux and by our unzip32.dll under Wine, best of three runs each, with the ratio against the
# goal of 0.8.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
if ! command -v zip >/dev/null || ! command -v unzip >/dev/null; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends zip unzip
fi
bash "$root/scripts/build.sh" x86_64

work="$root/build/x86_64/unzip-bench"
rm -rf "$work"
mkdir -p "$work/release/velaplayer141"

# A release's shape: incompressible program files and images (stored), and many text files (deflated).
python3 - "$work/release/velaplayer141" <<'PY'
import os, random, sys
base = sys.argv[1]
rng = random.Random(141)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(3000)]
for i in range(120):
    folder = os.path.join(base, ["", "filter", "codec", "skin"][i % 4])
    os.makedirs(folder, exist_ok=True)
    ext = [".dll", ".bin", ".png"][i % 3]
    with open(os.path.join(folder, f"part{i:03d}{ext}"), "wb") as f:
        f.write(rng.randbytes(rng.randint(40_000, 260_000)))
for i in range(280):
    folder = os.path.join(base, ["videoinfo", "doc", "script", "lang/ja", "lang/en"][i % 5])
    os.makedirs(folder, exist_ok=True)
    ext = [".txt", ".html", ".js", ".xml"][i % 4]
    size = rng.randint(30_000, 150_000)
    lines, length = [], 0
    while length < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14)))
        lines.append(line)
        length += len(line) + 2
    with open(os.path.join(folder, f"page{i:03d}{ext}"), "w", newline="\r\n") as f:
        f.write("\n".join(lines))
PY
(cd "$work/release" && zip -q -r -n .dll:.bin:.png "$work/release.zip" velaplayer141)

# unzip's runs, timed here (a Linux program cannot be waited for from inside Wine).
unzip_seconds=$(python3 - "$work" <<'PY'
import shutil, subprocess, sys, time, zipfile
work = sys.argv[1]
entries = [e for e in zipfile.ZipFile(f"{work}/release.zip").infolist() if not e.is_dir()]
stored = sum(1 for e in entries if e.compress_type == zipfile.ZIP_STORED)
size = sum(e.file_size for e in entries)
import os
print(f"Archive: {os.path.getsize(f'{work}/release.zip') / 2**20:.1f} MB, {len(entries)} files "
      f"({stored} stored, {len(entries) - stored} deflated), {size / 2**20:.1f} MB unpacked", file=sys.stderr)
best = None
for _ in range(3):
    shutil.rmtree(f"{work}/unzip-out", ignore_errors=True)
    start = time.perf_counter()
    subprocess.run(["unzip", "-q", "-o", f"{work}/release.zip", "-d", f"{work}/unzip-out"], check=True)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(f"{best:.6f}")
PY
)
exec bash "$root/scripts/wine-run.sh" --prefix "$root/build/x86_64/wineprefix" \
    "$root/build/x86_64/bin/unzip_bench.exe" "$work/release.zip" "$work/dll-out" "$work/unzip-out" "$unzip_seconds"
