#!/usr/bin/env bash
# Renders every page of the stub's flow to PNG files under docs/stub/, at 100 % and at 200 %
# (GDK_SCALE=2): in English, and the welcome page in Simplified Chinese too. Each page is shown
# by the screenshot variant of the stub (webstub_shots), whose pages preview the page that the
# registry names; the window is captured alone. Runs in a sandbox under its own Xvfb server.
#
#   scripts/stub-screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/stub}
stub=$build/bin/webstub_shots
regtool=$build/bin/regtool
[[ -x $stub && -x $regtool ]] || { echo "no $stub or $regtool: build the project first" >&2; exit 1; }

if [[ -z ${STUB_SHOTS_UNDER_XVFB:-} ]]; then
  export STUB_SHOTS_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 2400x1800x24" "$0" "$build" "$out"
fi
for tool in import xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (imagemagick, xdotool)" >&2; exit 1; }
done
# shellcheck source=scripts/sandbox-user.sh
source "$root/scripts/sandbox-user.sh"
mkdir -p "$out"
work=$(mktemp -d /tmp/stub-shots.XXXXXX)
trap 'rm -rf "$work"' EXIT

pages=(loading selfupdate welcome syscheck options download install finish restart
       error-download error-space error-readonly error-signature error-install error-network)
key='HKCU\SOFTWARE\StubShots'
base_key='HKCU\SOFTWARE\Tessaly\stubframework\Figmora\20'

# A fresh user for each picture; the services are switched off or unreachable (port 9 refuses),
# so that the pages' own flow comes to rest at once and nothing leaves the machine. The pages
# show a plain user's folder rather than the sandbox's.
sandbox() {
  rm -rf "$work/sb"
  sandbox_user "$work/sb"
  mkdir -p "$HOME/Desktop"
  local name value
  while read -r name value; do
    "$regtool" add "$base_key" /v "$name" /d "$value" /f >/dev/null
  done <<EOF
analytics_url off
package_url http://127.0.0.1:9/packages/Figmora.zip
stub_update_url http://127.0.0.1:9/packages/webstub
install_folder /home/user/.local/opt/Figmora
EOF
}

reg_value() { "$regtool" query "$key" /v "$1" 2>/dev/null | sed -n 's/.*REG_SZ    //p' || true; }

# shoot PAGE LANG FILE: shows PAGE in LANG and captures the stub's window into FILE.
shoot() {
  local page=$1 lang=$2 file=$3 shown="" window=""
  sandbox
  "$regtool" add "$key" /v page /d "$page" /f >/dev/null
  "$regtool" add "$key" /v lang /d "$lang" /f >/dev/null
  "$stub" run=1 </dev/null >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 600); do
    shown=$(reg_value shown)
    [[ -n $shown ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ $shown == "$page" ]]; then
    window=$(xdotool search --onlyvisible --classname HTMLUI 2>/dev/null | head -n 1 || true)
  fi
  if [[ -n $window ]]; then
    import -window "$window" "$file"
    command -v optipng >/dev/null && optipng -quiet -o2 "$file"
    basename "$file"
  else
    echo "$page ($lang): not shown${shown:+ ($shown)}" >&2
    failed=1
  fi
  "$regtool" add "$key" /v taken /d "$page" /f >/dev/null
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

failed=0
for scale in 1 2; do
  export GDK_SCALE=$scale
  for page in "${pages[@]}"; do
    shoot "$page" en "$out/$page-${scale}00.png"
  done
  shoot welcome zh-CN "$out/welcome-zh-CN-${scale}00.png"
done
exit "$failed"
