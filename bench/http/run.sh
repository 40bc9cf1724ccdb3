#!/usr/bin/env bash
# bench/http: a page download of 20 MiB through the bridge against libcurl
# through the same proxy and a bare custom-scheme GET, inside the hermetic
# network and a throwaway desktop (root). Needs the test build (build/test, or
# NORVU_BINARY). Prints figures; never part of make test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/../lib/desktop.sh"
bench_build_unless_built
exec "$root/tests/e2e/network/hermetic.sh" "$root/scripts/desktop-session.sh" node "$here/measure.mjs"
