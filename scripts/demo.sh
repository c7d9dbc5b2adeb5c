#!/usr/bin/env bash
# Fresh-machine main job: installs what is needed, builds, and shows the programs at work in a
# sandbox of their own (nothing outside it is touched).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
bin="$build/bin"

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/home/.config" XDG_DATA_HOME="$sandbox/home/.local/share"
export TMPDIR="$sandbox/tmp" MACHINE_ROOT="$sandbox/machine"
mkdir -p "$HOME" "$TMPDIR" "$MACHINE_ROOT"
echo "Sandbox: $sandbox"

run() { echo "\$ $*"; "$@"; }
echo "== The registry stand-in"
run "$bin/regtool" add 'HKCU\Software\Quillmark\Common' /v Language /d zh_CN /f
run "$bin/regtool" add 'HKLM\SOFTWARE\Quillmark\Ampliora Zovadiz 7' /v InstallationDir /d "$MACHINE_ROOT/opt/Quillmark" /f
run "$bin/regtool" add 'HKLM\SOFTWARE\Demo' /v Count /t REG_DWORD /d 42 /f /reg:32
run "$bin/regtool" query 'HKLM\SOFTWARE' /s
run "$bin/regtool" export 'HKCU\Software\Quillmark' "$sandbox/quillmark.reg"
run cat "$sandbox/quillmark.reg"
run "$bin/regtool" delete 'HKCU\Software\Quillmark' /f
run "$bin/regtool" import "$sandbox/quillmark.reg"
run "$bin/regtool" query 'HKCU\Software\Quillmark\Common' /v Language
