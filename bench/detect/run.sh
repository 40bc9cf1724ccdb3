#!/usr/bin/env bash
# Detection benchmark: the page's looksLikeMarkdown and extractShareLink on
# 1 KB, 100 KB and 1 MB texts in the program's web view (MB/s), beside the
# native detection on the same texts. Prints figures; never part of make test.
#   bench/detect/run.sh      (the test build, or NORVU_BINARY)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../.."
out="$root/build/bench/detect"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  mkdir -p "$out/texts"
  g++ -std=c++23 -O2 -Wall -Wextra -I"$root/src" -I"$root/bench/lib" -o "$out/native" "$here/native.cpp" "$root/src/clipboard/detection.cpp" "$root/src/core/text.cpp"
  (cd "$root" && NORVU_BENCH=detect npx vite build --config bench/lib/vite.config.mjs)
  node --input-type=module -e "
    import fs from 'node:fs';
    import { makeTexts } from '$here/texts.mjs';
    const hosts = JSON.parse(fs.readFileSync('$root/config/share-platforms.json', 'utf8')).map((r) => r.host);
    fs.writeFileSync('$out/texts/hosts.list', hosts.join('\n') + '\n');
    for (const { kind, text } of makeTexts()) fs.writeFileSync('$out/texts/' + kind + '-' + Buffer.byteLength(text) + '.txt', text);
  "
  NORVU_BENCH_INSIDE=1 exec "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}"
fi
node "$here/measure.mjs" "$out/texts" "$out/bundle/page-detect.js" "$out/native" | tee "$out/report.txt"
