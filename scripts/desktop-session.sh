#!/usr/bin/env bash
# Runs a command inside a throwaway desktop: a private session bus, an Xvfb
# screen (1280×800×24) and a gnome-keyring whose login collection is unlocked
# with a random password. Used by `make run` on a machine without $DISPLAY and
# by the end-to-end suite.
#   scripts/desktop-session.sh COMMAND [ARGS...]
set -euo pipefail

if [[ "${1:-}" != --inside ]]; then
  (($#)) || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
  # -noreset: by default Xvfb resets when its last client leaves, and a
  # client connecting during the reset (the next test's program, a short
  # xdotool call) is refused.
  exec dbus-run-session -- \
    xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp -noreset" \
    bash "${BASH_SOURCE[0]}" --inside "$@"
fi
shift

# The keyring keeps its files and control socket in a folder of its own, so a
# real login keyring of this user is never touched.
keyring_home="$(mktemp -d "${TMPDIR:-/tmp}/norvu-keyring.XXXXXX")"
chmod 700 "$keyring_home"
mkdir -m 700 "$keyring_home/data" "$keyring_home/run"
cleanup() { rm -rf "$keyring_home"; }
trap cleanup EXIT

password="$(head -c 18 /dev/urandom | base64)"
keyring_env="$(printf '%s' "$password" |
  XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run" \
  gnome-keyring-daemon --unlock --components=secrets)"
while IFS= read -r line; do
  [[ "$line" == *=* ]] && export "${line?}"
done <<<"$keyring_env"

# The tray needs a StatusNotifier watcher on the bus, as a desktop has one.
if command -v status-notifier-watcher >/dev/null; then
  status-notifier-watcher >/dev/null 2>&1 &
fi

export NORVU_DESKTOP_SESSION=1
"$@"
