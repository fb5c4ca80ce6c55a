#!/bin/sh
# run_under_xvfb.sh RUNNER EXE [ARGS...]: runs the gtest EXE on an X server of
# its own, 1280x800x24. With RUNNER "wine" the Windows build runs in a Wine
# desktop of that size (the prefix's own desktop may have been made without a
# display); the result is then read from the test report, since the desktop
# does not hand on the exit status.
x_server="$(dirname "$0")/x_server.py"
runner=$1
shift
if [ "$runner" != "wine" ]; then
  exec python3 "$x_server" 1280x800 -- "$@"
fi
report="gui-report-$$.xml"
rm -f "$report"
python3 "$x_server" 1280x800 -- wine explorer /desktop=halvex-tests,1280x800 "$@" "--gtest_output=xml:$report"
[ -f "$report" ] || { echo "no test report: the tests did not run" >&2; exit 1; }
head -n 3 "$report" | grep -q 'tests="[1-9]' && head -n 3 "$report" | grep -q 'failures="0"' &&
  head -n 3 "$report" | grep -q 'errors="0"'
status=$?
[ $status -eq 0 ] || cat "$report"
rm -f "$report"
exit $status
