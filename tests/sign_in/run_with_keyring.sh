#!/bin/sh
# Runs a test program inside a throw-away D-Bus session with an unlocked
# GNOME keyring, so that the Secret Service tests reach a real keyring and
# never the user's own: run_with_keyring.sh PROGRAM ARGS...
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The unlocked daemon must own the Secret Service name before the test asks
# for it: on a busy machine the bus would otherwise start a second, locked
# daemon for the test, and that one wants a prompt.
HOME=$home XDG_DATA_HOME=$home/.local/share HALVEX_KEYRING_SESSION=1 \
  dbus-run-session -- sh -c '
    printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
      tries=$((tries + 1))
      [ "$tries" -le 100 ] || { echo "the keyring did not come up" >&2; exit 1; }
      sleep 0.1
    done
    exec "$@"' sh "$@"
