#!/bin/sh
# Runs a command under a virtual X server of its own, started here and stopped
# when the command ends, so that window tests need no display of the machine.
# Usage: with-xvfb.sh command [args...]
set -u
tmp=$(mktemp -d)
# -displayfd lets Xvfb pick a free display and tell us once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xpid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 200 ]; do
  kill -0 $xpid 2>/dev/null || break
  sleep 0.05; i=$((i + 1))
done
if [ ! -s "$tmp/display" ]; then
  echo "with-xvfb: the virtual X server did not start:"; cat "$tmp/xvfb.log"
  kill $xpid 2>/dev/null; rm -rf "$tmp"; exit 1
fi
DISPLAY=":$(head -n 1 "$tmp/display")"
LIBGL_ALWAYS_SOFTWARE=1
export DISPLAY LIBGL_ALWAYS_SOFTWARE
"$@"
rc=$?
kill $xpid 2>/dev/null
wait $xpid 2>/dev/null
rm -rf "$tmp"
exit $rc
