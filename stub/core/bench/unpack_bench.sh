#!/usr/bin/env bash
# Unpacking speed: the stub's routine (stub_unpack) against `unzip -q` and `bsdtar -xf` on the
# same archive of 1,000 files and 500 MiB in all. Runs the three tools in turn RUNS times, prints
# every run's times on standard error, then each tool's median and the ratios against the others.
#
#   stub/core/bench/unpack_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to ./build (stub_unpack is taken from BUILD_DIR/bin); RUNS defaults to 5.
# The work folder goes into $TMPDIR (default /tmp) and is removed at the end.
# Aim: at most 1.0 against bsdtar. On a machine shared with other work, look at the medians.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
tool="$build/bin/stub_unpack"
if [[ ! -x "$tool" ]]; then
  echo "unpack_bench: $tool not found; build the target stub_unpack first" >&2
  exit 2
fi
for needed in unzip zip bsdtar; do
  command -v "$needed" >/dev/null || { echo "unpack_bench: $needed is not installed" >&2; exit 2; }
done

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
cat "$work/archive.zip" >/dev/null  # warm the page cache for all tools alike

seconds() {  # runs "$@" in the current folder, prints the wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  python3 -c "print($end - $start)"
}

unpack_unzip() { unzip -q -o "$work/archive.zip" -d "$work/out"; }
unpack_bsdtar() { mkdir -p "$work/out" && bsdtar -xf "$work/archive.zip" -C "$work/out"; }
unpack_stub() { "$tool" "$work/archive.zip" "$work/out"; }

times_unzip=()
times_bsdtar=()
times_stub=()
for ((i = 1; i <= runs; i++)); do
  for name in unzip bsdtar stub; do
    rm -rf "$work/out"
    sync  # the previous run's dirty pages are not this run's cost
    t=$(seconds "unpack_$name")
    [[ $(find "$work/out" -type f | wc -l) -eq 1000 ]] || {
      echo "unpack_bench: $name left files out" >&2
      exit 1
    }
    eval "times_$name+=($t)"
  done
  printf 'run %d: unzip %.3f s, bsdtar %.3f s, stub_unpack %.3f s\n' "$i" \
    "${times_unzip[-1]}" "${times_bsdtar[-1]}" "${times_stub[-1]}" >&2
done
rm -rf "$work/out"

python3 - "$(stat -c %s "$work/archive.zip")" "${times_unzip[*]}" "${times_bsdtar[*]}" \
  "${times_stub[*]}" <<'PY'
import statistics, sys
size = int(sys.argv[1])
runs = [[float(x) for x in a.split()] for a in sys.argv[2:5]]
unzip, bsdtar, stub = (statistics.median(r) for r in runs)
# Each run's tools ran close together: the median of the per-run ratios is less moved by other
# work on the machine than the ratio of the medians.
run_ratio = statistics.median(s / b for s, b in zip(runs[2], runs[1]))
mib = 500
print("archive: 1000 files, %d MiB unpacked, %.1f MiB packed; medians of %d runs"
      % (mib, size / 2**20, len(sys.argv[2].split())))
print("unzip -q:    %.3f s  (%.0f MiB/s)" % (unzip, mib / unzip))
print("bsdtar -xf:  %.3f s  (%.0f MiB/s)" % (bsdtar, mib / bsdtar))
print("stub_unpack: %.3f s  (%.0f MiB/s)" % (stub, mib / stub))
print("ratio stub_unpack / unzip:  %.2f" % (stub / unzip))
print("ratio stub_unpack / bsdtar: %.2f  (aim: at most 1.00); median of per-run ratios %.2f"
      % (stub / bsdtar, run_ratio))
PY
