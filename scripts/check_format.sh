#!/usr/bin/env bash
# Fails when a native source file differs from what clang-format makes of it
# (.clang-format at the top). `scripts/check_format.sh --fix` rewrites them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
format="$(command -v clang-format-14 || command -v clang-format || true)"
if [[ -z "$format" ]]; then
  echo "format check: clang-format is not installed"
  exit 1
fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard 'src/*.cpp' 'src/*.hpp' 'tests/native/*.cpp' 'tests/native/*.hpp' \
  'bench/*.cpp' 'fuzz/*.cpp' 'tools/*.cpp')
if [[ "${1:-}" == --fix ]]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if "$format" --dry-run --Werror "${files[@]}" 2>"${TMPDIR:-/tmp}/norvu-format.log"; then
  echo "format check: ${#files[@]} files as clang-format writes them"
else
  grep -E '^[^ ].*: (error|warning):' "${TMPDIR:-/tmp}/norvu-format.log" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  echo "format check: run scripts/check_format.sh --fix"
  exit 1
fi
