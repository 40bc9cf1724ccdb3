import type { HLJSApi } from 'highlight.js';
import { escapeHtml } from './escapeHtml';
import { codeLibrary } from './markupLibraries';

// Answers repeat code blocks (the same answer shown again, a snippet quoted
// twice): each text is highlighted once per language name and kept, up to a
// bound on the code it was made from.
const cache = new Map<string, string>();
let cachedChars = 0;
const CACHE_CHARS = 500_000;

function highlight(hljs: HLJSApi, code: string, language: string): string {
  if (language && hljs.getLanguage(language)) {
    return hljs.highlight(code, { language, ignoreIllegals: true }).value;
  }
  return hljs.highlightAuto(code).value;
}

/** Highlighted HTML of `code`: as `language` when the highlighter knows it, else by detection. */
export function highlightCode(code: string, language: string): string {
  const hljs = codeLibrary();
  // Only when the highlighter's chunk could not be loaded: the code as it is.
  if (!hljs) return escapeHtml(code);
  const key = `${language}\n${code}`;
  let html = cache.get(key);
  if (html === undefined) {
    html = highlight(hljs, code, language);
    if (cachedChars + code.length > CACHE_CHARS) {
      cache.clear();
      cachedChars = 0;
    }
    cache.set(key, html);
    cachedChars += code.length;
  }
  return html;
}
