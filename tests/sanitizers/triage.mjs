// Reads the sanitizers' report files and sorts what they hold. Every
// AddressSanitizer or UndefinedBehaviorSanitizer error counts. A leak counts
// when the program allocated it: the first frame under the allocator, once
// GLib's allocation and object-construction wrappers are passed, is the
// program's own code (its sources, or the C++ library templates compiled
// into it). A leak allocated inside a system library's own function is that
// library's, kept for its life by GTK, WebKit, JavaScriptCore or Fontconfig,
// and is listed by library but does not count.
//   node tests/sanitizers/triage.mjs <root> <report files...>   (exit 1 on any counted)
import fs from 'node:fs';

const [root, ...files] = process.argv.slice(2);
const sanitizer = /libsanitizer|asan_|ubsan_|lsan_/;
const wrapper = / in (g_malloc\w*|g_realloc\w*|g_try_\w+|g_strdup\w*|g_strndup|g_memdup2?|g_slice_\w+|g_new\w*|g_type_create_instance|g_object_new\w*|g_object_newv|g_closure_new\w*|g_cclosure_new\w*) /;
const own = (line) => line.includes(`${root}/`) || line.includes('/usr/include/') || /(NV畅格|norvu_native_tests|_fuzz)\+0x/.test(line);

let counted = 0;
let libraryLeaks = 0;
const byLibrary = new Map();
for (const file of files) {
  const text = fs.readFileSync(file, 'utf8');
  for (const error of text.match(/^.*(ERROR: AddressSanitizer|runtime error:).*$/gm) ?? []) {
    counted++;
    console.log(`${file}: ${error.trim()}`);
  }
  const blocks = text.split(/\n(?=(?:Direct|Indirect) leak of )/).filter((b) => /^(Direct|Indirect) leak of/.test(b));
  for (const block of blocks) {
    const frames = block.split('\n').filter((line) => /^\s+#\d+ /.test(line) && !sanitizer.test(line));
    const first = frames.find((line) => !wrapper.test(line)) ?? '';
    if (own(first)) {
      counted++;
      console.log(`${file}: ${block.split('\n')[0]}\n${frames.slice(0, 8).join('\n')}`);
      continue;
    }
    libraryLeaks++;
    const lib = first.match(/\/([^/ ]+\.so)[.\d]*\+0x/)?.[1] ?? 'unsymbolised';
    byLibrary.set(lib, (byLibrary.get(lib) ?? 0) + 1);
  }
}
const libs = [...byLibrary].sort((a, b) => b[1] - a[1]).map(([lib, n]) => `${lib} ${n}`).join(', ');
console.log(`sanitizers: ${counted} counted report(s); ${libraryLeaks} leak(s) allocated inside system libraries left aside${libs ? ` (${libs})` : ''}`);
process.exit(counted ? 1 : 0);
