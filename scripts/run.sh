#!/usr/bin/env bash
# Starts the release build. Without $DISPLAY it runs in a throwaway desktop
# (Xvfb, session bus, unlocked keyring) and writes a screenshot of the screen
# to build/screenshot.png a few seconds after start. Runs until Ctrl+C, or
# for RUN_SECONDS seconds when that is set.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/release/NV畅格"
[[ -x "$bin" ]] || { echo "run: no release build at $bin (make build)" >&2; exit 1; }

if [[ "${1:-}" != --headless && -n "${DISPLAY:-}" ]]; then
  if [[ -n "${RUN_SECONDS:-}" ]]; then
    exec timeout --preserve-status -s TERM "$RUN_SECONDS" "$bin"
  fi
  exec "$bin"
fi

if [[ "${1:-}" != --headless ]]; then
  echo "run: \$DISPLAY is empty: starting NV畅格 under Xvfb (1280×800) with a private session bus and keyring"
  exec "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}" --headless
fi

shot="$root/build/screenshot.png"
"$bin" &
app=$!
stop() { kill -TERM "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

# Give the panel time to appear and paint, then photograph the whole screen.
for _ in $(seq 50); do
  kill -0 "$app" 2>/dev/null || break
  xdotool search --onlyvisible --name '^NV畅格$' >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 3
if kill -0 "$app" 2>/dev/null; then
  import -window root "$shot"
  echo "run: screenshot of the screen written to $shot"
else
  wait "$app" && status=0 || status=$?
  echo "run: NV畅格 exited with status $status before the screenshot" >&2
  exit "$status"
fi

if [[ -n "${RUN_SECONDS:-}" ]]; then
  echo "run: stopping after ${RUN_SECONDS}s (RUN_SECONDS)"
  ( sleep "$RUN_SECONDS"; kill -TERM "$app" 2>/dev/null ) &
else
  echo "run: running; Ctrl+C ends it"
fi
wait "$app" && status=0 || status=$?
# Ended by RUN_SECONDS' SIGTERM: that is the expected way out.
[[ -n "${RUN_SECONDS:-}" && $status -eq 143 ]] && status=0
exit "$status"
