# shellcheck shell=bash
# Sourced by the scripts. sandbox_user DIR: DIR becomes a fresh user's world (home, runtime
# folder of mode 0700, temporary folder, machine root) and the environment points at it, so that
# the registry, menus, desktop and state of the programs run next stay inside DIR.
sandbox_user() {
  local top=$1
  export HOME=$top/home XDG_CONFIG_HOME=$top/home/.config XDG_DATA_HOME=$top/home/.local/share
  export XDG_RUNTIME_DIR=$top/run TMPDIR=$top/tmp MACHINE_ROOT=$top/machine
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$MACHINE_ROOT"
  chmod 700 "$XDG_RUNTIME_DIR"
}
