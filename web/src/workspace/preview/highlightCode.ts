import hljs from 'highlight.js/lib/core';
import type { LanguageFn } from 'highlight.js';
import bash from 'highlight.js/lib/languages/bash';
import javascript from 'highlight.js/lib/languages/javascript';
import json from 'highlight.js/lib/languages/json';
import markdown from 'highlight.js/lib/languages/markdown';
import python from 'highlight.js/lib/languages/python';
import typescript from 'highlight.js/lib/languages/typescript';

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

// Answers repeat code blocks (the same answer shown again, a snippet quoted
// twice): each text is highlighted once per language name and kept, up to a
// bound on the code it was made from.
const cache = new Map<string, string>();
let cachedChars = 0;
const CACHE_CHARS = 500_000;

function highlight(code: string, language: string): string {
  if (language && hljs.getLanguage(language)) {
    return hljs.highlight(code, { language, ignoreIllegals: true }).value;
  }
  return hljs.highlightAuto(code).value;
}

/** Highlighted HTML of `code`: as `language` when the highlighter knows it, else by detection. */
export function highlightCode(code: string, language: string): string {
  const key = `${language}\n${code}`;
  let html = cache.get(key);
  if (html === undefined) {
    html = highlight(code, language);
    if (cachedChars + code.length > CACHE_CHARS) {
      cache.clear();
      cachedChars = 0;
    }
    cache.set(key, html);
    cachedChars += code.length;
  }
  return html;
}
