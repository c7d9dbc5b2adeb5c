#!/usr/bin/env bash
# Fresh-machine main job: installs what is needed, builds, and shows the programs at work in a
# sandbox of their own (nothing outside it is touched): the setup program of Ampliora Zovadiz 7,
# then the stub of Figmora against the maker's services on 127.0.0.1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
bin="$build/bin"

sandbox=$(mktemp -d)
services_pid=""
# The maker's services end before the sandbox that holds their record goes.
stop_services() {
  [[ -n $services_pid ]] || return 0
  kill "$services_pid" 2>/dev/null || true
  wait "$services_pid" 2>/dev/null || true
  services_pid=""
}
trap 'stop_services; rm -rf "$sandbox"' EXIT
# shellcheck source=scripts/sandbox-user.sh
source "$root/scripts/sandbox-user.sh"
sandbox_user "$sandbox"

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
# The rest needs no display; leave it out, as on a build server. The stub's part takes it back.
user_display=${DISPLAY:-} user_wayland_display=${WAYLAND_DISPLAY:-}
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

# ---- The stub of Figmora ------------------------------------------------------------------------

stub_key='HKCU\SOFTWARE\Tessaly\stubframework\Figmora\20'
stub_sandbox=$sandbox/stub
publish=$stub_sandbox/publish
mkdir -p "$publish"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
signing_key=$(cache_value SAMPLE_SIGNING_KEY)
public_key=$(cache_value STUB_SIGNING_PUBLIC_KEY)

# stub_user NAME: a fresh user with a desktop for stub runs.
stub_user() {
  sandbox_user "$stub_sandbox/$1"
  mkdir -p "$HOME/Desktop"
}

# start_services NAME [OPTION...]: the maker's services on a free port of 127.0.0.1, serving the
# publish folder; every request goes to $record. Sets $service.
start_services() {
  local name=$1 out=$stub_sandbox/services-$1.out
  shift
  record=$stub_sandbox/services-$name.jsonl
  echo "\$ makerservices.py --record ${record#"$sandbox"/} --packages ${publish#"$sandbox"/}${*:+ $*}"
  python3 "$root/stub/services/makerservices.py" --record "$record" --packages "$publish" "$@" \
    >"$out" 2>&1 &
  services_pid=$!
  service=""
  for _ in $(seq 1 100); do
    service=$(sed -n 's/^listening on //p' "$out")
    [[ -n $service ]] && break
    kill -0 "$services_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $service ]]; then
    echo "the maker's services did not start:" >&2
    cat "$out" >&2
    exit 1
  fi
  echo "listening on $service"
}

# point_stub: the current user's stub reports to the services and downloads from them.
point_stub() {
  local name value
  while read -r name value; do
    echo "\$ regtool add \"$stub_key\" /v $name /d $value"
    "$bin/regtool" add "$stub_key" /v "$name" /d "$value" /f >/dev/null
  done <<EOF
analytics_url $service
token_url $service/v1/token
package_url $service/packages/Figmora.zip
stub_update_url $service/packages/webstub
EOF
}

# with_user_display COMMAND...: runs COMMAND on the display that the demo was started on.
with_user_display() {
  (
    [[ -z $user_display ]] || export DISPLAY=$user_display
    [[ -z $user_wayland_display ]] || export WAYLAND_DISPLAY=$user_wayland_display
    "$@"
  )
}

# run_silent_stub: the stub with "/QN": no window, the whole flow with its defaults. Without a
# display it gets a virtual one. A run that hangs is stopped after 10 minutes.
run_silent_stub() {
  local display=()
  [[ -n $user_display$user_wayland_display ]] || display=(xvfb-run -a)
  echo "\$ ${display[*]}${display:+ }webstub /QN"
  with_user_display timeout 600 "${display[@]}" "$bin/webstub" /QN </dev/null
}

stub_status() { "$bin/regtool" query "$stub_key" /v status 2>/dev/null | sed -n 's/.*REG_SZ    //p' || true; }
stub_log() { find "$TMPDIR/Figmora_log" -name 'installer_log_*.txt' -print 2>/dev/null | sort | tail -n 1 || true; }
# expect_completed: the current user's stub run must have completed; otherwise its log says why.
expect_completed() {
  local status log
  status=$(stub_status)
  echo "The run ended with status ${status:-none} (1: completed)."
  [[ $status == 1 ]] && return 0
  log=$(stub_log)
  echo "The stub's run did not complete.${log:+ The errors in its log:}" >&2
  [[ -z $log ]] || grep -E '(ERROR|WARNING)\]' "$log" | tail -n 15 >&2 || true
  summarise telemetry >&2
  exit 1
}
summarise() { python3 "$root/stub/services/recordsummary.py" "$record" "$@"; }
# show_log_lines PATTERN [LEAVE_OUT]: the lines of the current user's latest stub log that match
# PATTERN and not LEAVE_OUT, without the time stamps, the sandbox's path shortened.
show_log_lines() {
  local log
  log=$(stub_log)
  [[ -n $log ]] || { echo "(no log)"; return 0; }
  echo "--- ${log#"$stub_sandbox"/}"
  grep -E "$1" "$log" | grep -v -E "${2:-^$}" | sed -e 's/^\[[0-9]* [0-9:]* *[0-9]* /[/' \
    -e "s|$sandbox|<sandbox>|g" | cut -c1-150 || true
}

step "Publishing the sample suite Figmora: each package with its block meta and signature"
cp -p "$build/stub/sample/publish/"* "$publish/"
rm -f "$publish/Figmora.zip.meta" "$publish/Figmora.zip.sig"
run "$bin/blockmeta" "$publish/Figmora.zip"
run "$bin/pkgsign" sign "$signing_key" "$publish/Figmora.zip"
run "$bin/pkgsign" verify "$public_key" "$publish/Figmora.zip"
(cd "$publish" && run ls -l)

if [[ -n $user_display$user_wayland_display ]]; then
  step "The stub's pages (a display is present): click through them; the silent run follows"
  start_services visible
  stub_user visible
  point_stub
  echo "\$ webstub"
  with_user_display "$bin/webstub" </dev/null || true
  echo "The run ended with status $(stub_status)."
  stop_services
fi

step "The maker's services (analytics, activities, error reports, tokens, packages)"
start_services main

step "Running the stub silently: it checks for a newer stub, downloads, verifies and installs"
stub_user silent
point_stub
run_silent_stub
expect_completed

step "The installed suite, its menu entry and the desktop shortcut (it starts the stub again)"
find "$HOME/.local/opt" -type f -printf '%10s  %P\n' | sort -k2
for entry in "$XDG_DATA_HOME"/applications/*.desktop "$HOME"/Desktop/*.desktop; do
  [[ -e $entry ]] || continue
  echo "--- ${entry#"$stub_sandbox"/}"
  cat "$entry"
done

step "The stub's log: what the pages asked of it (getters left out)"
show_log_lines 'DEBUG\] (EM|ZS)' 'DEBUG\] (EM|ZS)[A-Za-z]*$|EMGet|EMis|EMSetDataToReg|ZSWindowSize'

step "What the maker's services received"
summarise telemetry downloads
echo "(The first request for Figmora.zip only learns its size: the stub closes it after the headers.)"
stop_services

step "A download cut off: it goes on from the byte where it stopped; the block hashes check it"
# The pages first ask for the package only to learn its size; the cut spares that request.
start_services cut --cut-after 2500000 --cut-ranged
stub_user resumed
point_stub
run_silent_stub
expect_completed
summarise downloads | tee "$stub_sandbox/cut-summary"
grep -q "was cut after .* asked for bytes" "$stub_sandbox/cut-summary" ||
  { echo "The cut download was not resumed." >&2; exit 1; }
show_log_lines 'DownloadSimpleTask::|HttpToFileTask::|SetRange|DownloadJob'
stop_services

step "Cleaning up: the services are stopped, the sandbox goes"
rm -rf "$sandbox"
echo "$sandbox is gone."
