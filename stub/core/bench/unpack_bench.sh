#!/usr/bin/env bash
# Unpacking speed: the stub's routine (stub_unpack) against `unzip -q` on the same archive of
# 1,000 files and 500 MiB in all. Prints each tool's best time of several runs and the ratio.
#
#   stub/core/bench/unpack_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to ./build (stub_unpack is taken from BUILD_DIR/bin). The work folder goes
# into $TMPDIR (default /tmp) and is removed at the end. Aim: a ratio of at most 1.1.
set -euo pipefail

build=${1:-build}
runs=${2:-3}
tool="$build/bin/stub_unpack"
if [[ ! -x "$tool" ]]; then
  echo "unpack_bench: $tool not found; build the target stub_unpack first" >&2
  exit 2
fi
command -v unzip >/dev/null || { echo "unpack_bench: unzip is not installed" >&2; exit 2; }
command -v zip >/dev/null || { echo "unpack_bench: zip is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/unpack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "Making 1,000 files of 512 KiB (500 MiB) ..." >&2
python3 - "$work/files" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20180605)
size = 512 * 1024
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 9)))
         for _ in range(2000)]
for i in range(1000):
    folder = os.path.join(root, "part%02d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    # Half incompressible (like packed binaries), half text-like.
    noise = rng.randbytes(size // 2)
    text = bytearray()
    while len(text) < size - len(noise):
        text += rng.choice(words) + b" "
    with open(os.path.join(folder, "file%04d.bin" % i), "wb") as f:
        f.write(noise + bytes(text[: size - len(noise)]))
PY

echo "Zipping ..." >&2
(cd "$work/files" && zip -q -r "$work/archive.zip" .)
rm -rf "$work/files"
cat "$work/archive.zip" >/dev/null  # warm the page cache for both tools alike

seconds() {  # runs "$@", prints the wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  python3 -c "print($end - $start)"
}

best_unzip=""
best_stub=""
for ((i = 1; i <= runs; i++)); do
  rm -rf "$work/out"
  t=$(seconds unzip -q -o "$work/archive.zip" -d "$work/out")
  best_unzip=$(python3 -c "print(min(x for x in [$t, ${best_unzip:-$t}]))")
  rm -rf "$work/out"
  t=$(seconds "$tool" "$work/archive.zip" "$work/out")
  best_stub=$(python3 -c "print(min(x for x in [$t, ${best_stub:-$t}]))")
  [[ $(find "$work/out" -type f | wc -l) -eq 1000 ]] || { echo "unpack_bench: stub_unpack left files out" >&2; exit 1; }
done
rm -rf "$work/out"

python3 - "$best_unzip" "$best_stub" "$(stat -c %s "$work/archive.zip")" <<'PY'
import sys
unzip, stub, size = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
mib = 500
print("archive: 1000 files, %d MiB unpacked, %.1f MiB packed" % (mib, size / 2**20))
print("unzip -q:    %.3f s  (%.0f MiB/s)" % (unzip, mib / unzip))
print("stub_unpack: %.3f s  (%.0f MiB/s)" % (stub, mib / stub))
print("ratio stub_unpack / unzip: %.2f  (aim: at most 1.10)" % (stub / unzip))
PY
