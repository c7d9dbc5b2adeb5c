#!/bin/bash
# How much CPU the product stub's processes take while its pages show a long download: the stub
# (window, bridge and the download itself) and the engine's web process. Prints the share of one
# core of each over the measured seconds; the pages draw their progress twice a second.
#
# Usage (a benchmark, not a test): xvfb-run -a stub/app/bench/productpages_cpu.sh [BUILD_DIR] [SECONDS]
# Needs the built webstub, regtool and sample_publish, python3 and xdotool. Everything it makes
# lives in a fresh private folder, removed at the end.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
rate=200000  # bytes per second: Figmora.zip then takes about 20 s

[ -n "${DISPLAY:-}" ] || { echo "productpages_cpu: needs a display (run it under xvfb-run -a)" >&2; exit 2; }
for file in "$build/bin/webstub" "$build/bin/regtool" "$build/stub/sample/publish/Figmora.zip"; do
  [ -e "$file" ] || { echo "productpages_cpu: $file is missing (build webstub, regtool, sample_publish)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pagescpu-XXXXXX")
service=""
stub=""
cleanup() {
  set +e  # a process ended by its signal must not stop the clean-up
  if [ -n "$stub" ]; then kill -TERM -- "-$stub" 2>/dev/null; wait "$stub" 2>/dev/null; fi
  if [ -n "$service" ]; then kill "$service" 2>/dev/null; wait "$service" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp MACHINE_ROOT=$work/machine NO_AT_BRIDGE=1
mkdir -p "$HOME/Desktop" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$MACHINE_ROOT"
chmod 700 "$XDG_RUNTIME_DIR"

python3 -u "$source_dir/stub/services/makerservices.py" --record "$work/requests.jsonl" \
  --packages "$build/stub/sample/publish" --slow "$rate" > "$work/service.out" &
service=$!
base=""
for _ in $(seq 100); do
  base=$(sed -n 's/^listening on //p' "$work/service.out")
  [ -n "$base" ] && break
  sleep 0.1
done
[ -n "$base" ] || { echo "productpages_cpu: the maker's services did not start" >&2; exit 1; }

key='HKCU\SOFTWARE\Tessaly\stubframework\Figmora\20'
setting() { "$build/bin/regtool" add "$key" /v "$1" /d "$2" /f > /dev/null; }
setting analytics_url off
setting package_url "$base/packages/Figmora.zip"
setting stub_update_url "$base/packages/unpublished"

cp "$build/bin/webstub" "$HOME/webstub"
setsid "$HOME/webstub" &
stub=$!

press() {
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --classname HTMLUI 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$window" key --clearmodifiers "$1"
}
# Welcome: Next; options: Install; then the download runs.
sleep 2; press Return; sleep 1; press Return; sleep 3

descendants() { local child; for child in $(ps -o pid= --ppid "$1"); do echo "$child"; descendants "$child"; done; }
mapfile -t pids < <(descendants "$stub")
ticks() { local pid; for pid in "${pids[@]}"; do awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0; done; }
mapfile -t before < <(ticks)
sleep "$seconds"
mapfile -t after < <(ticks)
hz=$(getconf CLK_TCK)

printf '%-28s %10s\n' "process" "% of a core"
for i in "${!pids[@]}"; do
  name=$(cat "/proc/${pids[$i]}/comm" 2>/dev/null || echo "(ended)")
  [ "$name" = "WebKitNetworkPr" ] && continue  # the pages load nothing over the network
  share=$(( (after[i] - before[i]) * 10000 / (hz * seconds) ))
  printf '%-28s %7d.%02d\n' "$name" $((share / 100)) $((share % 100))
done
echo "(download paced at $rate bytes/s, measured over $seconds s)"
