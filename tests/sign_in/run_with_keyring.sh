#!/bin/sh
# Runs a test program inside a throw-away D-Bus session with an unlocked
# GNOME keyring, so that the Secret Service tests reach a real keyring and
# never the user's own: run_with_keyring.sh PROGRAM ARGS...
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_DATA_HOME=$home/.local/share HALVEX_KEYRING_SESSION=1 \
  dbus-run-session -- sh -c 'printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
