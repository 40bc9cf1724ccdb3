// The code highlighter with its grammars and colours, a chunk of its own (see markupLibraries.ts).
import hljs from 'highlight.js/lib/core';
import type { LanguageFn } from 'highlight.js';
import bash from 'highlight.js/lib/languages/bash';
import javascript from 'highlight.js/lib/languages/javascript';
import json from 'highlight.js/lib/languages/json';
import markdown from 'highlight.js/lib/languages/markdown';
import python from 'highlight.js/lib/languages/python';
import typescript from 'highlight.js/lib/languages/typescript';
import 'highlight.js/styles/github.css';

// Only these names are known; each grammar's own extra aliases (tsx, sh,
// zsh...) are dropped so a fence with another name goes to detection.
const registered: [string, LanguageFn, string[]][] = [
  ['javascript', javascript, ['js']],
  ['typescript', typescript, ['ts']],
  ['python', python, ['py']],
  ['bash', bash, ['shell']],
  ['json', json, []],
  ['markdown', markdown, []],
];

for (const [name, language, aliases] of registered) {
  hljs.registerLanguage(name, (api) => ({ ...language(api), aliases }));
}

export default hljs;
