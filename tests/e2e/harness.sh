#!/usr/bin/env bash
# Runs the end-to-end suite inside a throwaway desktop (session bus, Xvfb,
# unlocked gnome-keyring): tests/e2e/harness.sh [run.mjs arguments...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$here/../../scripts/desktop-session.sh" node "$here/run.mjs" "$@"
