import type { ElementContent, Root, RootContent } from 'hast';
import { urlAttributes } from 'html-url-attributes';
import { defaultUrlTransform } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import remarkRehype from 'remark-rehype';
import { unified } from 'unified';
import { visit } from 'unist-util-visit';
import { mathDisplayMode, mathKey, typesetMath, type Katex, type TypesetMath } from './renderMath';

// Parsing without the page: the same code runs on the page and in the
// preview's parser worker, so either gives the same trees.

// The renderer's pipeline (GFM, dollar math, raw HTML carried through to be
// shown as text), set up once: setting it up and starting a parse costs about
// as much as parsing a short block, and a long answer has a thousand blocks.
const processor = unified()
  .use(remarkParse)
  .use([remarkGfm, remarkMath])
  .use(remarkRehype, { allowDangerousHtml: true })
  .freeze();

/** Markdown to the element tree React gets: raw HTML as text, addresses through the URL filter. */
function parse(text: string): Root {
  const tree = processor.runSync(processor.parse(text));
  visit(tree, (node, index, parent) => {
    if (node.type === 'raw' && parent && typeof index === 'number') {
      parent.children[index] = { type: 'text', value: node.value, position: node.position };
      return index;
    }
    if (node.type === 'element') {
      for (const [name, tags] of Object.entries(urlAttributes)) {
        if (Object.hasOwn(node.properties, name) && (tags === null || tags.includes(node.tagName))) {
          node.properties[name] = defaultUrlTransform(String(node.properties[name] || ''));
        }
      }
    }
  });
  return tree;
}

/**
 * Block texts parsed together. A list's part is parsed `alone`: beside its
 * neighbours it would join them into one list.
 */
export interface Run {
  sources: string[];
  alone: boolean;
}

/** One block's text and its top-level elements. */
export type ParsedBlock = [source: string, children: RootContent[]];

// The line feeds the renderer puts between top-level elements; they belong to no block.
const isSeparator = (node: RootContent) => node.type === 'text' && !node.position && node.value === '\n';

/** Parses adjacent blocks as one text and hands each block its own top-level elements. */
function parseTogether(sources: readonly string[]): ParsedBlock[] {
  const tree = parse(sources.join('\n'));
  const parts: RootContent[][] = sources.map(() => []);
  let current = 0;
  let end = sources[0].length;
  for (const node of tree.children) {
    if (isSeparator(node)) continue;
    // Nodes made from no source (the footnote list) go with the block before.
    const offset = node.position?.start.offset;
    while (offset !== undefined && offset > end && current < sources.length - 1) {
      current++;
      end += 1 + sources[current].length;
    }
    parts[current].push(node);
  }
  // Separators again between the block's own elements, as its lone parse would give.
  return sources.map((source, i) => [
    source,
    parts[i].flatMap((node, j) => (j ? [{ type: 'text', value: '\n' } as const, node] : [node])),
  ]);
}

/** The top-level elements of one block's text parsed on its own. */
export function parseBlock(source: string): RootContent[] {
  return parse(source).children;
}

/** Each run's blocks with their elements. */
export function parseRuns(runs: readonly Run[]): ParsedBlock[] {
  return runs.flatMap((run) =>
    run.alone ? run.sources.map((source): ParsedBlock => [source, parseBlock(source)]) : parseTogether(run.sources),
  );
}

/**
 * Runs the pipeline once on a short text with the usual marks, its result
 * dropped: the first parse compiles the parser's code, and on its own it
 * costs a tenth of a second before any answer is shown.
 */
export function warmUpParser(): void {
  parse('# a\n\n- b **c** `d` [e](https://example.com) $f$\n\n| g | h |\n|---|---|\n| 1 | 2 |\n\n```js\ni\n```\n\n> j\n\n1. k');
}

/** What the page asks the parser worker: runs to parse, under a number its answer carries. */
export interface ParseRequest {
  id: number;
  runs: Run[];
}

/**
 * The worker's answer: the blocks and their formulas typeset, by the keys the
 * page's formula cache uses; null when the parse failed (the page then
 * parses them itself).
 */
export interface ParseAnswer {
  id: number;
  blocks: ParsedBlock[] | null;
  math: [key: string, math: TypesetMath][];
}

const textOf = (node: ElementContent): string =>
  node.type === 'text' ? node.value : node.type === 'element' ? node.children.map(textOf).join('') : '';

/** The formulas of the blocks, typeset: the `code` elements the preview shows as math, with their text. */
function typesetFormulas(katex: Katex, blocks: readonly ParsedBlock[]): [string, TypesetMath][] {
  const formulas = new Map<string, TypesetMath>();
  for (const [, children] of blocks) {
    visit({ type: 'root', children }, 'element', (node) => {
      if (node.tagName !== 'code') return;
      const { className } = node.properties;
      const displayMode = mathDisplayMode(Array.isArray(className) ? className.join(' ') : String(className ?? ''));
      if (displayMode === null) return;
      const source = node.children.map(textOf).join('');
      const key = mathKey(source, displayMode);
      if (!formulas.has(key)) formulas.set(key, typesetMath(katex, source, displayMode));
    });
  }
  return [...formulas];
}

export function answerParse({ id, runs }: ParseRequest, katex: Katex): ParseAnswer {
  let blocks: ParsedBlock[];
  try {
    blocks = parseRuns(runs);
  } catch {
    return { id, blocks: null, math: [] };
  }
  return { id, blocks, math: typesetFormulas(katex, blocks) };
}
