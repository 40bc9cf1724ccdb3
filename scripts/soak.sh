#!/usr/bin/env bash
# Runs suites again and again on a fresh clone of one commit (one clone for
# all rounds, or a new one for each), to find the tests that fail by chance
# before a user meets them. Not part of `make test`; bounded: it stops after
# its rounds.
#
#   scripts/soak.sh [options] MODE
#
# MODE
#   web        the web units (Vitest)
#   e2e        the end-to-end suite, files in their usual order
#   shuffled   the end-to-end files in a shuffled order (the seed is printed)
#   each       every end-to-end file alone, one run each
# Options
#   --rounds N     rounds to run (default 3)
#   --commit REV   the commit to clone (default HEAD)
#   --pin          run the suite on cores 0 and 1 only (taskset -c 0,1), as CI does
#   --load         a CPU busy loop on every other core while the suite runs
#                  (ended with the round, and never longer than --load-limit)
#   --load-limit S seconds a busy loop may run at most (default 3600)
#   --seed N       the first shuffle's seed (default: from the clock)
#   --logs DIR     where the round logs go (default build/soak in this tree)
#   --clone-each   a new clone (packages, builds) for every round, not one for all
#   --keep         keep the clones (default: removed unless a round failed)
#
# Each round prints one line; the last line is "N passed, N failed" (rounds).
# The exit status is non-zero when any round failed. Clones go to /tmp.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

rounds=3 commit=HEAD pin=0 load=0 load_limit=3600 seed="" logs="$root/build/soak" keep=0 clone_each=0 mode=""
usage() { sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
while (($#)); do
  case "$1" in
    --rounds) rounds="$2"; shift ;;
    --commit) commit="$2"; shift ;;
    --pin) pin=1 ;;
    --load) load=1 ;;
    --load-limit) load_limit="$2"; shift ;;
    --seed) seed="$2"; shift ;;
    --logs) logs="$2"; shift ;;
    --keep) keep=1 ;;
    --clone-each) clone_each=1 ;;
    -h | --help) usage ;;
    web | e2e | shuffled | each) mode="$1" ;;
    *) echo "soak: unknown argument: $1" >&2; usage ;;
  esac
  shift
done
[[ -n "$mode" ]] || usage
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "soak: --rounds wants a positive number" >&2; exit 2; }
rev="$(git -C "$root" rev-parse --verify "$commit^{commit}")" || exit 2
cores="$(nproc)"
((pin == 0 || cores >= 2)) || { echo "soak: --pin needs two cores" >&2; exit 2; }
mkdir -p "$logs"
logs="$(cd "$logs" && pwd)"
stamp="$(date -u +%Y%m%dT%H%M%SZ)"
seed="${seed:-$(date +%s)}"

loaders=()
stop_load() {
  for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${loaders[@]}"; do wait "$pid" 2>/dev/null; done
  loaders=()
}
start_load() {
  # Cores 0 and 1 stay free for the suite when it is pinned there; with one
  # or two cores in all, the loop shares them.
  local first=2
  ((cores <= 2)) && first=0
  for ((c = first; c < cores; c++)); do
    taskset -c "$c" timeout "$load_limit" bash -c 'while :; do :; done' &
    loaders+=("$!")
  done
}
trap 'stop_load' EXIT
trap 'exit 130' INT TERM

pinned() { if ((pin)); then taskset -c 0,1 "$@"; else "$@"; fi; }

# One fresh clone with its packages (and, for the end-to-end modes, its builds).
prepare() {
  local dir="$1" log="$2"
  {
    git clone -q --no-local "$root" "$dir" && git -C "$dir" checkout -q --detach "$rev" &&
      (cd "$dir" && npm ci --no-audit --no-fund --prefer-offline && touch node_modules) || return 1
    [[ "$mode" == web ]] && return 0
    # ccache finds the same objects across clones when paths are taken relative to the clone.
    (cd "$dir" && npm run build &&
      CCACHE_BASEDIR="$dir" cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DNORVU_BUILD_TESTS=ON -DNORVU_AUTOMATION=ON \
        $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache) &&
      CCACHE_BASEDIR="$dir" cmake --build build/test -j "${JOBS:-3}")
  } >"$log" 2>&1
}

# The failed tests' names, from a runner's log.
failures() {
  sed 's/\x1b\[[0-9;]*m//g' "$1" | grep -E '^ *(×|✖) |^ FAIL ' | sed 's/^ *//' | sort -u | head -20
}

e2e_files() { (cd "$1" && ls tests/e2e/*.test.mjs); }

# Lines of stdin in an order given by SEED. Seeds one apart give unrelated
# orders (shuf reading `yes SEED` as its random bytes gave nearly the same).
shuffle() {
  node -e '
    let state = (Number(process.argv[1]) >>> 0) || 1;
    const next = () => {
      state = (state + 0x6d2b79f5) >>> 0;
      let t = Math.imul(state ^ (state >>> 15), 1 | state);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    const lines = require("fs").readFileSync(0, "utf8").split("\n").filter(Boolean);
    for (let i = lines.length - 1; i > 0; i--) {
      const j = Math.floor(next() * (i + 1));
      [lines[i], lines[j]] = [lines[j], lines[i]];
    }
    console.log(lines.join("\n"));
  ' "$1"
}

passed=0 failed=0
echo "soak: $mode, $rounds round(s) of $rev on $( ((clone_each)) && echo 'a fresh clone each' || echo 'one fresh clone')$( ((pin)) && echo ', pinned to cores 0,1')$( ((load)) && echo ', under load') (logs in $logs)"
any_failed=0
dir=""
for ((round = 1; round <= rounds; round++)); do
  base="$logs/$stamp-$mode-$round"
  started=$SECONDS
  if [[ -z "$dir" ]]; then
    dir="$(mktemp -d "/tmp/norvu-soak-$mode-XXXXXX")"
    if ! prepare "$dir" "$base-prepare.log"; then
      echo "round $round: failed to prepare the clone $dir (see $base-prepare.log)"
      ((failed++))
      ((keep)) || rm -rf "$dir"
      dir=""
      continue
    fi
  fi
  ((load)) && start_load
  ok=1
  detail=""
  case "$mode" in
    web)
      (cd "$dir" && pinned npx vitest run --config web/vite.config.ts) >"$base.log" 2>&1 || ok=0
      detail="$(sed 's/\x1b\[[0-9;]*m//g' "$base.log" | grep -E '^ *Tests ' | tail -1 | sed 's/^ *//')"
      ;;
    e2e | shuffled)
      mapfile -t files < <(e2e_files "$dir")
      if [[ "$mode" == shuffled ]]; then
        s=$((seed + round - 1))
        mapfile -t files < <(printf '%s\n' "${files[@]}" | shuffle "$s")
        echo "seed $s: ${files[*]}" >"$base.log"
      fi
      (cd "$dir" && pinned npm run test:e2e -- "${files[@]}") >>"$base.log" 2>&1 || ok=0
      detail="$(grep -E '^[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped' "$base.log" | tail -1)"
      ;;
    each)
      : >"$base.log"
      bad=()
      for file in $(e2e_files "$dir"); do
        (cd "$dir" && pinned npm run test:e2e -- "$file") >"$base-$(basename "$file" .test.mjs).log" 2>&1 || {
          ok=0
          bad+=("$(basename "$file")")
        }
        echo "$file: $(grep -E '^[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped' "$base-$(basename "$file" .test.mjs).log" | tail -1)" >>"$base.log"
        cat "$base-$(basename "$file" .test.mjs).log" >>"$base.log"
      done
      detail="${#bad[@]} file(s) failed alone${bad:+: ${bad[*]}}"
      ;;
  esac
  ((load)) && stop_load
  took=$((SECONDS - started))
  if ((ok)); then
    ((passed++))
    echo "round $round: passed in ${took}s ($detail)"
  else
    ((failed++))
    any_failed=1
    echo "round $round: FAILED in ${took}s ($detail; log $base.log, clone $dir)"
    failures "$base.log" | sed 's/^/    /'
  fi
  if ((clone_each || round == rounds)); then
    ((keep || any_failed)) || rm -rf "$dir"
    dir=""
    any_failed=0
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
