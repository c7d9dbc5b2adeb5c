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
export XDG_RUNTIME_DIR="$sandbox/run" TMPDIR="$sandbox/tmp" MACHINE_ROOT="$sandbox/machine"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$MACHINE_ROOT"
chmod 700 "$XDG_RUNTIME_DIR"

step() { printf '\n== %s\n' "$*"; }
run() { echo "\$ $*"; "$@"; }
# The setup program always ends with exit code 255 (-1), whatever the outcome; what it did shows
# in its progress lines and in what it leaves behind.
run_setup() { run "$@" </dev/null || true; }
product='Ampliora Zovadiz 7'
product_key="HKCU\\Software\\Quillmark\\$product"
uninstall_key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
installation_dir() {
  "$bin/regtool" query "$product_key" /v InstallationDir | sed -n 's/.*REG_SZ    //p'
}
show_entries() {
  find "$sandbox" -name '*.desktop' -print | sort | while read -r entry; do
    echo "--- ${entry#"$sandbox"/}"
    cat "$entry"
  done
}

echo "Sandbox: $sandbox"

if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  step "The setup wizard (a display is present): click through it; the silent demo follows"
  run_setup "$bin/wizsetup"
  if "$bin/regtool" query "$product_key" /v InstallationDir >/dev/null 2>&1; then
    run_setup "$(installation_dir)/Uninstall.exe" --silent
    for _ in $(seq 1 300); do
      "$bin/regtool" query "$uninstall_key" >/dev/null 2>&1 || break
      sleep 0.1
    done
  fi
fi
# The rest needs no display; leave it out, as on a build server.
unset DISPLAY WAYLAND_DISPLAY

step "The setup program's command line"
run_setup "$bin/wizsetup" --help

step "Installing $product silently (progress on the standard error output)"
run_setup "$bin/wizsetup" --silent
dir=$(installation_dir)

step "The installed files"
(cd "$dir" && run ls -l)

step "Menu and desktop entries"
show_entries

step "Registry: the recorded folder and the uninstall entry"
run "$bin/regtool" query "$product_key"
run "$bin/regtool" query "$uninstall_key"

step "The uninstall log (first records)"
head -n 14 "$dir/Uninstall.log"

step "Running the setup again updates: the earlier version's uninstaller runs first"
run_setup "$bin/wizsetup" --silent

step "Uninstalling through the installed uninstaller"
run_setup "$dir/Uninstall.exe" --silent
# The installed uninstaller hands over to a temporary copy of itself, which runs on its own.
for _ in $(seq 1 300); do
  "$bin/regtool" query "$uninstall_key" >/dev/null 2>&1 || break
  sleep 0.1
done
for _ in $(seq 1 100); do
  [[ -z $(find "$TMPDIR" -mindepth 1 -print -quit) ]] && break
  sleep 0.1
done

step "Nothing is left but the registry's own files"
run find "$sandbox" -type f
run "$bin/regtool" query "$uninstall_key" || true
run "$bin/regtool" query "$product_key" /v InstallationDir || true
if [[ -e "$dir" ]]; then
  echo "still there: $dir" >&2
  exit 1
fi
echo "$dir is gone."
