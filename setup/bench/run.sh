#!/usr/bin/env bash
# Install benchmark: a silent installation of a large synthetic payload against "tar -xf" of the
# same tree from a tar file in the page cache. Prints both times and their ratio.
#
#   setup/bench/run.sh            (BUILD_DIR: the build folder, default build/)
#
# BENCH_FILES files of BENCH_FILE_MIB MiB each (default 128 x 4 MiB = 512 MiB) are generated in a
# scratch folder (BENCH_DIR, default the temporary folder), packed with payloadpack and linked
# into a variant of the setup program, wizsetup_bench. Each of BENCH_ROUNDS rounds (default 3)
# extracts the tar file and installs silently into a fresh sandbox; the medians are compared.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
files=${BENCH_FILES:-128}
file_mib=${BENCH_FILE_MIB:-4}
rounds=${BENCH_ROUNDS:-3}

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/installbench.XXXXXX")
cleanup() {
  rm -rf "$work"
  # Leave the build folder as it was found: without the benchmark's program.
  cmake -S "$root" -B "$build" -DSETUP_BENCH_PAYLOAD= >/dev/null 2>&1 || true
}
trap cleanup EXIT

say() { printf '%s\n' "$*" >&2; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

say "== Generating $files files of $file_mib MiB in $work"
# The tree as the installation lays it out: data files and the product's program.
tree="$work/tree"
for ((i = 0; i < files; i++)); do
  dir="$tree/data/$(printf '%02d' $((i % 8)))"
  mkdir -p "$dir"
  head -c $((file_mib * 1024 * 1024)) /dev/urandom >"$dir/part$(printf '%03d' "$i").bin"
done
head -c 65536 /dev/urandom >"$tree/Ampliora Zovadiz 7.exe"
total_mib=$((files * file_mib))

# The payload holds the same files (hard links) where the setup program looks for them.
stage="$work/stage"
mkdir -p "$stage/Files/App" "$stage/Files/App64"
cp -al "$tree/data" "$stage/Files/App/data"
ln "$tree/Ampliora Zovadiz 7.exe" "$stage/Files/App64/Ampliora Zovadiz 7.exe"

say "== Packing and building wizsetup_bench"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target payloadpack >/dev/null
"$build/bin/payloadpack" pack "$stage" "$work/payload.bin" >&2
cmake -S "$root" -B "$build" -DSETUP_BENCH_PAYLOAD="$work/payload.bin" >/dev/null
cmake --build "$build" --target wizsetup_bench >/dev/null
setup="$build/bin/wizsetup_bench"

tar -C "$tree" -cf "$work/tree.tar" .
cat "$work/tree.tar" "$setup" >/dev/null  # both in the page cache

tar_times=()
cp_times=()
setup_times=()
for ((r = 1; r <= rounds; r++)); do
  out="$work/tar-out"
  rm -rf "$out" && mkdir -p "$out" && sync
  t0=$(now); tar -C "$out" -xf "$work/tree.tar"; t1=$(now)
  tar_times+=("$(elapsed "$t0" "$t1")")
  # The installation also copies the setup program itself as the uninstaller.
  t0=$(now); cp "$setup" "$out/Uninstall.exe"; t1=$(now)
  cp_times+=("$(elapsed "$t0" "$t1")")
  rm -rf "$out"

  sandbox="$work/sandbox"
  rm -rf "$sandbox" && mkdir -p "$sandbox"/{home,tmp,run,machine} && sync
  t0=$(now)
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/home/.config" \
    XDG_DATA_HOME="$sandbox/home/.local/share" XDG_RUNTIME_DIR="$sandbox/run" \
    TMPDIR="$sandbox/tmp" MACHINE_ROOT="$sandbox/machine" \
    "$setup" --silent --installdir "$sandbox/install" </dev/null 2>/dev/null || true
  t1=$(now)
  setup_times+=("$(elapsed "$t0" "$t1")")
  installed=$(du -sm --apparent-size "$sandbox/install/data" | cut -f1)
  [[ $installed -ge $total_mib ]] || { say "the installation is incomplete ($installed MiB)"; exit 1; }
  uninstaller_mib=$(du -m --apparent-size "$setup" | cut -f1)
  rm -rf "$sandbox"
  say "round $r: tar ${tar_times[-1]} s (+ cp of the setup program ${cp_times[-1]} s), setup ${setup_times[-1]} s"
done

tar_s=$(median "${tar_times[@]}")
cp_s=$(median "${cp_times[@]}")
setup_s=$(median "${setup_times[@]}")
same_work_s=$(calc "$tar_s + $cp_s")
printf 'payload                      %d files, %d MiB\n' "$files" "$total_mib"
printf 'tar -xf                      %.3f s  %.0f MiB/s  (median of %d rounds)\n' \
  "$tar_s" "$(calc "$total_mib / $tar_s")" "$rounds"
printf 'wizsetup --silent            %.3f s  %.0f MiB/s  (payload and its %d MiB uninstaller copy)\n' \
  "$setup_s" "$(calc "$total_mib / $setup_s")" "$uninstaller_mib"
printf 'tar -xf + cp of the program  %.3f s  (the same bytes written)\n' "$same_work_s"
printf 'ratio setup / tar            %s\n' "$(calc "$setup_s / $tar_s")"
printf 'ratio setup / (tar + cp)     %s\n' "$(calc "$setup_s / $same_work_s")"
