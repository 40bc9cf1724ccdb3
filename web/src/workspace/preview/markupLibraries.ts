import type { HLJSApi } from 'highlight.js';
import type { Katex } from './renderMath';

export type MarkupLibrary = 'math' | 'code';

// The typesetter and the highlighter, with their styles, weigh more than the
// rest of the preview together, and once run they hold some 4 MB of the web
// process; most answers have neither a formula nor a code block. So each is
// a chunk of its own, loaded the first time an answer's text may need it.
// Null: its chunk could not be loaded.
const loaded: { math?: Katex | null; code?: HLJSApi | null } = {};
const loading = new Map<MarkupLibrary, Promise<void>>();

/** Loads `name` once; never rejects (a chunk that cannot be loaded counts as loaded, and absent). */
export function loadLibrary(name: MarkupLibrary): Promise<void> {
  let promise = loading.get(name);
  if (!promise) {
    const chunk =
      name === 'math'
        ? import('./mathLibrary').then((m) => {
            loaded.math = m.default;
          })
        : import('./codeLibrary').then((m) => {
            loaded.code = m.default;
          });
    promise = chunk.catch(() => {
      loaded[name] = null;
    });
    loading.set(name, promise);
  }
  return promise;
}

export const isLoaded = (name: MarkupLibrary): boolean => loaded[name] !== undefined;

/** KaTeX, when loaded. */
export const mathLibrary = (): Katex | null => loaded.math ?? null;

/** highlight.js with the preview's grammars, when loaded. */
export const codeLibrary = (): HLJSApi | null => loaded.code ?? null;

// Wider than the syntax, never narrower: a miss would render a formula or a
// code block without its library. Math is only ever written with dollars
// (LaTeX delimiters are rewritten into them first) or in a "math" fence; a
// code block needs a fence, or an indent of four columns (a tab, or four
// spaces after whatever list or quote marks stand before them).
const MATH = /\$|math/;
const CODE = /```|~~~|\t| {4}/;

/** The libraries the blocks' text may need. */
export function librariesNeeded(blocks: readonly { source: string }[]): MarkupLibrary[] {
  let math = false;
  let code = false;
  for (const { source } of blocks) {
    math ||= MATH.test(source);
    code ||= CODE.test(source);
    if (math && code) break;
  }
  const needed: MarkupLibrary[] = [];
  if (math) needed.push('math');
  if (code) needed.push('code');
  return needed;
}
