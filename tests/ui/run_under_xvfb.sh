#!/bin/sh
# run_under_xvfb.sh RUNNER EXE [ARGS...]: runs EXE (through RUNNER, "wine" for
# the Windows build, or nothing) on an X server of its own, 1280x800x24.
runner=$1
shift
exec xvfb-run -a -s "-screen 0 1280x800x24" $runner "$@"
