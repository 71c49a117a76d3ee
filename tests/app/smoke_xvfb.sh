#!/usr/bin/env bash
# Smoke test of the real quillon executable on a virtual X server.
#
# Runs a copy of the executable from a temporary folder, so that its state file
# and log land there. First start: the window must be mapped and drawn, F1 must
# show and hide the about box, and a close request (as a window manager sends
# for the close box) must end the process with exit code 0 and write the state
# file. Second start: the exit command F10 must end it with exit code 1 and
# write the state file too. Third start: a close request during a pass (reading
# a slowly fed pipe) must stop the pass without writing its buffers and end
# with exit code 0. Fourth start: Esc during such a pass must stop it with the
# lines it read written, and say so in the log.
#
# usage: smoke_xvfb.sh QUILLON_EXECUTABLE X11_WINDOW_TOOL
# KEEP_SCREENSHOT=FILE.ppm keeps the screenshot of the first start.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  for tool in xvfb-run xwininfo xauth; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" bash "$(readlink -f "$0")" --inside "$@"
fi
shift
app=$1
window_tool=$2

work=$(mktemp -d)
pid=""
writer=""
cleanup() {
  # SIGTERM closes the window as a close does: it saves its state into $work,
  # so the folder is removed only once it has ended.
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "$writer" ]; then
    kill "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
  fi
  if [ -n "${KEEP_SCREENSHOT:-}" ] && [ -f "$work/screen.ppm" ]; then
    cp "$work/screen.ppm" "$KEEP_SCREENSHOT"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cp "$app" "$work/quillon"
export QT_QPA_PLATFORM=xcb

fail() {
  echo "FAIL: $*"
  # What the program said, a sanitizer report among it.
  [ -f "$work/stdout.txt" ] && tail -n 40 "$work/stdout.txt"
  exit 1
}

start_and_wait_mapped() {
  "$work/quillon" >"$work/stdout.txt" 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do
    if xwininfo -name Quillon 2>/dev/null | grep -q 'Map State: IsViewable'; then
      sleep 0.5  # let the first paint finish
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "quillon ended before its window was mapped: $(cat "$work/stdout.txt")"
    sleep 0.1
  done
  fail "the window was not mapped within 10 seconds"
}

# Waits until the window titled $1 is viewable (or, with $2 = gone, no longer is).
wait_window() {
  for _ in $(seq 1 50); do
    if xwininfo -name "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      [ "${2:-}" != gone ] && return 0
    else
      [ "${2:-}" = gone ] && return 0
    fi
    sleep 0.1
  done
  fail "the window \"$1\" did not become ${2:-viewable} within 5 seconds"
}

# Waits for the process to end and sets exit_code.
exit_code=""
wait_exit() {
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null || grep -q "^$pid .*) Z" "/proc/$pid/stat" 2>/dev/null; then
      exit_code=0
      wait "$pid" || exit_code=$?
      pid=""
      return 0
    fi
    sleep 0.1
  done
  fail "quillon did not end within 10 seconds"
}

start_and_wait_mapped
"$window_tool" screenshot "$work/screen.ppm" || fail "the screenshot shows an empty screen"
"$window_tool" key Quillon F1 || fail "could not send F1"
wait_window About
xwininfo -name About | grep -q 'Width: 378' || fail "the about box is not 378 wide"
xwininfo -name About | grep -q 'Height: 280' || fail "the about box is not 280 high"
"$window_tool" key About F1 || fail "could not send F1 to the about box"
wait_window About gone
echo "about box: F1 shows it 378 x 280, F1 hides it"
"$window_tool" close Quillon || fail "could not send the close request"
wait_exit
[ "$exit_code" = 0 ] || fail "closing the window gave exit code $exit_code, expected 0"
grep -q '^\[Settings\]' "$work/quillon.ini" || fail "closing did not write quillon.ini"
echo "close: exit code 0, state saved"

rm "$work/quillon.ini"
start_and_wait_mapped
"$window_tool" key Quillon F10 || fail "could not send F10"
wait_exit
[ "$exit_code" = 1 ] || fail "the exit command gave exit code $exit_code, expected 1"
grep -q '^\[Settings\]' "$work/quillon.ini" || fail "the exit command did not write quillon.ini"
echo "exit command: exit code 1, state saved"

# A pass reading a pipe that is fed slowly, so that it is still running when
# the close request arrives.
mkfifo "$work/source.txt"
printf '[Settings]\r\nEdit1_Text=%s\r\nSpinEdit1_Value=1\r\n\r\n[Settings.MemoFileNames_Lines]\r\nCount=2\r\nItem0=%s\r\nItem1=%s\r\n' \
  "$work/source.txt" "$work/out.0.txt" "$work/out.1.txt" >"$work/quillon.ini"
start_and_wait_mapped
"$window_tool" key Quillon F3 ctrl || fail "could not send Ctrl+F3"  # the log on
"$window_tool" key Quillon F4 || fail "could not send F4"  # black and white: targets 0 and 1
(for _ in $(seq 1 400); do printf 'line\r\n'; sleep 0.05; done) >"$work/source.txt" 2>/dev/null &
writer=$!
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "quillon ended during the pass"
"$window_tool" close Quillon || fail "could not send the close request"
# It asks first; Enter, its default, stops the pass and closes.
sleep 1
kill -0 "$pid" 2>/dev/null || fail "quillon ended before its question was answered"
"$window_tool" key Quillon Return || fail "could not answer the question"
wait_exit
[ "$exit_code" = 0 ] || fail "closing during a pass gave exit code $exit_code, expected 0"
grep -q 'Start processing: ' "$work/quillon.log" || fail "the pass did not start"
! grep -q 'Complete processing: ' "$work/quillon.log" || fail "the pass was not stopped"
stopped=$(grep -o 'Stopped processing: .*' "$work/quillon.log") || fail "the pass was not stopped"
records=$(echo "$stopped" | sed -n 's/.*\[total records processed=\([0-9]*\)\].*/\1/p')
written=$(grep -c '^line' "$work/out.0.txt" 2>/dev/null || true)
[ -n "$records" ] && [ "$written" = "$records" ] || fail "$records records read but $written written"
echo "close during a pass: asked, stopped after $records records, all written, exit code 0"

# Esc during a pass on a slowly fed pipe: the pass stops at its next line with
# every line it read in the target, and the completion box says so.
rm -f "$work/quillon.log" "$work/out.0.txt"
writer=""
start_and_wait_mapped
"$window_tool" key Quillon F3 ctrl || fail "could not send Ctrl+F3"  # the log on
"$window_tool" key Quillon F4 || fail "could not send F4"  # black and white: targets 0 and 1
(for _ in $(seq 1 400); do printf 'line\r\n'; sleep 0.05; done) >"$work/source.txt" 2>/dev/null &
writer=$!
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "quillon ended during the pass"
"$window_tool" key Quillon Escape || fail "could not send Esc"
for _ in $(seq 1 100); do
  grep -q 'Stopped processing: ' "$work/quillon.log" 2>/dev/null && break
  sleep 0.1
done
stopped=$(grep -o 'Stopped processing: .*' "$work/quillon.log") || fail "Esc did not stop the pass"
! grep -q 'Complete processing: ' "$work/quillon.log" || fail "the pass ran to its end"
records=$(echo "$stopped" | sed -n 's/.*\[total records processed=\([0-9]*\)\].*/\1/p')
[ -n "$records" ] && [ "$records" -gt 0 ] || fail "no records before the stop: $stopped"
written=$(grep -c '^line' "$work/out.0.txt" 2>/dev/null || true)
[ "$written" = "$records" ] || fail "$records records read but $written written"
kill -0 "$pid" 2>/dev/null || fail "quillon ended after the stop"
echo "Esc during a pass: stopped after $records records, all of them written"
