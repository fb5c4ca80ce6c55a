#!/bin/sh
# The setup and cleanup of the ctest fixture "wine" of the Windows build:
#
#   sh wine_session.sh start DIR    keeps one Windows process alive, detached
#   sh wine_session.sh stop DIR     ends it
#
# Wine starts its own services (services.exe, winedevice.exe) with the first
# Windows process of a session, and the desktop process (explorer.exe
# /desktop) with the first window; they inherit that process's output. ctest waits until a test's output closes, so the test
# that happened to start them seemed to run until the last one ended (and
# past the time limit on a long run). Started here with no output of ours,
# and held up by this process, they stay for the whole run.
set -u

command=${1-}
dir=${2-}
if [ -z "$dir" ] || { [ "$command" != start ] && [ "$command" != stop ]; }; then
  echo "usage: sh wine_session.sh start|stop DIR" >&2
  exit 2
fi
pidfile=$dir/wine-session.pid
marker="sleep 7200 | exec wine cmd.exe"

stop_running() {
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  # Only our own keeper: a process group whose leader still runs the marker.
  if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$marker"; then
    kill -- "-$pid" 2>/dev/null
  fi
  rm -f "$pidfile"
}

stop_running
[ "$command" = stop ] && exit 0

mkdir -p "$dir"
# cmd.exe reads its standard input, a pipe held open by a sleep: it lives
# until the cleanup ends its process group, two hours at most.
setsid sh -c "$marker" </dev/null >/dev/null 2>&1 &
echo $! >"$pidfile"
# Returns once the session's services run (they are started detached too).
if ! timeout 120 wineboot </dev/null >/dev/null 2>&1; then
  echo "wineboot did not finish" >&2
  stop_running
  exit 1
fi
# The desktop, which the first test that makes a window would otherwise
# start with that test's output; a second one finds it and ends.
setsid wine explorer.exe /desktop </dev/null >/dev/null 2>&1 &
i=0
until pgrep -f 'explorer.exe /desktop' >/dev/null || [ $i -ge 100 ]; do
  sleep 0.1
  i=$((i + 1))
done
echo "wine session kept by process group $(cat "$pidfile")"
