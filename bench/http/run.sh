#!/usr/bin/env bash
# bench/http: page fetch of 20 MiB through the bridge beside curl, inside the
# hermetic network and a throwaway desktop. Needs the test build (build/test,
# or NORVU_BINARY). Run by hand: bash bench/http/run.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exec "$root/tests/e2e/network/hermetic.sh" "$root/scripts/desktop-session.sh" node "$root/bench/http/measure.mjs"
