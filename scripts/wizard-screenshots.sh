#!/usr/bin/env bash
# Renders every page of the setup wizard to PNG files under docs/wizard/, at the default font
# size and at 150 % and 200 % scaling: an installation in Simplified Chinese (welcome, licence,
# options, program group, progress, finished), the welcome page in Traditional Chinese, and the
# uninstallation with its feedback page. Runs in a sandbox under its own Xvfb server.
#
#   scripts/wizard-screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/wizard}
setup=$build/bin/wizsetup
[[ -x $setup ]] || { echo "no $setup: build the project first" >&2; exit 1; }

if [[ -z ${WIZARD_SHOTS_UNDER_XVFB:-} ]]; then
  export WIZARD_SHOTS_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 2400x1600x24" "$0" "$build" "$out"
fi
command -v import >/dev/null || { echo "ImageMagick's import is needed" >&2; exit 1; }
# shellcheck source=scripts/sandbox-user.sh
source "$root/scripts/sandbox-user.sh"
mkdir -p "$out"
work=$(mktemp -d /tmp/wizard-shots.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A fresh user and machine for each run.
sandbox() {
  rm -rf "$work/sb"
  sandbox_user "$work/sb"
  mkdir -p "$HOME/Desktop" "$XDG_DATA_HOME/applications/Accessories" "$XDG_DATA_HOME/applications/Graphics"
}

# Takes the pictures that the wizard asks for until `done` says so or the time is up.
serve_shots() {
  local done=$1 deadline=$((SECONDS + 120)) request x y w h
  while ! eval "$done" && ((SECONDS < deadline)); do
    for request in "$work"/*.request; do
      [[ -e $request ]] || continue
      sleep 0.3  # let the page finish painting
      read -r x y w h <"$request"
      import -window root -crop "${w}x${h}+${x}+${y}" +repage "${request%.request}.png"
      rm -f "$request"
    done
    sleep 0.1
  done
}

# run_wizard PROGRAM SCRIPT: runs the program with the script and serves its pictures.
run_wizard() {
  local program=$1 script=$2
  WIZSETUP_TEST_SCRIPT="$script" PLAT_MSGBOX_ANSWERS="yes" "$program" &
  local pid=$!
  serve_shots "! kill -0 $pid 2>/dev/null"
  wait "$pid" || true
}

shoot_all() {
  local suffix=$1
  sandbox
  run_wizard "$setup" "page welcome; shot $work/welcome$suffix; next
    page eula; shot $work/licence$suffix; check 1 on; next
    page options; shot $work/options$suffix; next
    page programgroup; list 1 Graphics; shot $work/programgroup$suffix; next
    page progress; shot $work/progress$suffix; next
    page finished; check 1 off; shot $work/finished$suffix; next"
  run_wizard "$setup" "page welcome; language zh_TW
    page welcome; shot $work/welcome-traditional$suffix; cancel"
  # The installed uninstaller hands over to a temporary copy, which shows the wizard.
  local uninstaller
  uninstaller=$(find "$work/sb" -name Uninstall.exe -print -quit)
  run_wizard "$uninstaller" "page uninstall; shot $work/uninstall$suffix
    page feedback; check 1 on; shot $work/feedback$suffix; check 1 off; next"
  serve_shots "[[ -e $work/feedback$suffix.png ]]"
  sleep 2  # the temporary copy ends
  mv "$work"/*"$suffix".png "$out/"
}

unset GDK_SCALE GDK_DPI_SCALE
shoot_all ""
export GDK_DPI_SCALE=1.5
shoot_all "-150"
unset GDK_DPI_SCALE
export GDK_SCALE=2
shoot_all "-200"
ls "$out"
