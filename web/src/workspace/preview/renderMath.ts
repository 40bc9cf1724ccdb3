import { escapeHtml } from './escapeHtml';
import { mathLibrary } from './markupLibraries';

export type Katex = typeof import('katex').default;

/** A typeset formula: its outer element's attributes and that element's inner HTML. */
export interface TypesetMath {
  className: string;
  title?: string;
  style?: Record<string, string>;
  html: string;
}

// A long answer repeats formulas, and the same answer is often shown again
// (another answer mode, the text cleared and copied again): typesetting is
// done once per formula text and kept, up to a bound.
const cache = new Map<string, TypesetMath>();
const CACHE_LIMIT = 4000;

const ENTITIES: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', '#x27': "'", '#39': "'" };
const unescapeAttribute = (value: string) => value.replace(/&(amp|lt|gt|quot|#x27|#39);/g, (_, name: string) => ENTITIES[name]);

const OUTER = /^<span((?:\s+[a-z-]+="[^"]*")*)>([\s\S]*)<\/span>$/;
const ATTRIBUTE = /([a-z-]+)="([^"]*)"/g;

function styleObject(text: string): Record<string, string> {
  const style: Record<string, string> = {};
  for (const declaration of text.split(';')) {
    const colon = declaration.indexOf(':');
    if (colon < 0) continue;
    const name = declaration.slice(0, colon).trim().replace(/-([a-z])/g, (_, c: string) => c.toUpperCase());
    if (name) style[name] = declaration.slice(colon + 1).trim();
  }
  return style;
}

/** KaTeX's markup, which is always one outer span, taken apart for a component to rebuild. */
function split(markup: string): TypesetMath {
  const outer = OUTER.exec(markup);
  if (!outer) return { className: '', html: markup };
  const result: TypesetMath = { className: '', html: outer[2] };
  for (const [, name, raw] of outer[1].matchAll(ATTRIBUTE)) {
    const value = unescapeAttribute(raw);
    if (name === 'class') result.className = value;
    else if (name === 'title') result.title = value;
    else if (name === 'style') result.style = styleObject(value);
  }
  return result;
}

// A formula refused: its source in the error colour, as KaTeX shows one, with
// the message as its tooltip where there is one.
const errorMarkup = (source: string, message?: string) =>
  `<span class="katex-error"${message === undefined ? '' : ` title="${escapeHtml(message)}"`} style="color:#cc0000">${escapeHtml(source)}</span>`;

// A formula KaTeX cannot typeset shows as its source in the error colour with
// the message as its tooltip: first strictly, then leniently, and for a fault
// that is no parse error, markup of the same kind made here.
function typeset(katex: Katex, source: string, displayMode: boolean): string {
  try {
    return katex.renderToString(source, { displayMode, throwOnError: true });
  } catch (error) {
    try {
      return katex.renderToString(source, { displayMode, strict: 'ignore', throwOnError: false });
    } catch {
      return errorMarkup(source, String(error));
    }
  }
}

/**
 * Whether a `code` element of these classes is math as the math syntax marks
 * it, and how it shows: inline (false), display (true, also a fenced "math"
 * block, which only ever stands in a `pre`), or null when it is no math.
 */
export function mathDisplayMode(className: string): boolean | null {
  const classes = className.split(' ');
  if (!classes.includes('language-math') && !classes.includes('math-inline') && !classes.includes('math-display')) return null;
  return !classes.includes('math-inline');
}

/** The cache's key of a formula. */
export const mathKey = (source: string, displayMode: boolean) => `${displayMode ? 'D' : 'I'}${source}`;

/** `source` typeset by KaTeX, inline or as a display block, uncached: what the parser worker runs. */
export function typesetMath(katex: Katex, source: string, displayMode: boolean): TypesetMath {
  return split(typeset(katex, source, displayMode));
}

/** Keeps a formula typeset elsewhere (in the parser worker) under its key. */
export function rememberMath(key: string, math: TypesetMath): void {
  if (cache.size >= CACHE_LIMIT) cache.clear();
  cache.set(key, math);
}

/** `source` typeset by KaTeX, inline or as a display block. */
export function renderMath(source: string, displayMode: boolean): TypesetMath {
  const key = mathKey(source, displayMode);
  let math = cache.get(key);
  if (!math) {
    const katex = mathLibrary();
    // Only when the typesetter's chunk could not be loaded: the source, as a formula it refused.
    if (!katex) return split(errorMarkup(source));
    math = typesetMath(katex, source, displayMode);
    rememberMath(key, math);
  }
  return math;
}
