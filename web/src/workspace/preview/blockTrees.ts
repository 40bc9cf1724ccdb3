import type { Root, RootContent } from 'hast';
import { urlAttributes } from 'html-url-attributes';
import { defaultUrlTransform } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import remarkRehype from 'remark-rehype';
import { unified } from 'unified';
import { visit } from 'unist-util-visit';
import { isListPart, type PreviewBlock } from './listParts';
import type { Block } from './splitBlocks';

// The renderer's pipeline (GFM, dollar math, raw HTML carried through to be
// shown as text), set up once: setting it up and starting a parse costs about
// as much as parsing a short block, and a long answer has a thousand blocks.
const processor = unified()
  .use(remarkParse)
  .use([remarkGfm, remarkMath])
  .use(remarkRehype, { allowDangerousHtml: true })
  .freeze();

// Element trees by block text: a block is parsed once, whichever answer it is
// seen in again. Bounded by the text they were made from: trees take some 30
// bytes a character, so this is about three long answers in 15 MB.
const trees = new Map<string, RootContent[]>();
let cachedChars = 0;
const CACHE_CHARS = 500_000;

function remember(source: string, children: RootContent[]): void {
  if (cachedChars + source.length > CACHE_CHARS) {
    trees.clear();
    cachedChars = 0;
  }
  trees.set(source, children);
  cachedChars += source.length;
}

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
 * Runs the pipeline once on a short text with the usual marks, its result
 * dropped: the first parse compiles the parser's code, and on its own it
 * costs a tenth of a second before any answer is shown.
 */
export function warmUpParser(): void {
  parse('# a\n\n- b **c** `d` [e](https://example.com) $f$\n\n| g | h |\n|---|---|\n| 1 | 2 |\n\n```js\ni\n```\n\n> j\n\n1. k');
}

// The line feeds the renderer puts between top-level elements; they belong to no block.
const isSeparator = (node: RootContent) => node.type === 'text' && !node.position && node.value === '\n';

/** Parses adjacent blocks as one text and hands each block its own top-level elements. */
function parseRun(run: readonly Block[]): void {
  const tree = parse(run.map((block) => block.source).join('\n'));
  const parts: RootContent[][] = run.map(() => []);
  let current = 0;
  let end = run[0].source.length;
  for (const node of tree.children) {
    if (isSeparator(node)) continue;
    // Nodes made from no source (the footnote list) go with the block before.
    const offset = node.position?.start.offset;
    while (offset !== undefined && offset > end && current < run.length - 1) {
      current++;
      end += 1 + run[current].source.length;
    }
    parts[current].push(node);
  }
  run.forEach((block, i) => {
    // Separators again between the block's own elements, as its lone parse would give.
    remember(
      block.source,
      parts[i].flatMap((node, j) => (j ? [{ type: 'text', value: '\n' } as const, node] : [node])),
    );
  });
}

/**
 * Makes sure the trees of `wanted` are ready: each stretch of adjacent blocks
 * not parsed before is parsed as one text. Blocks render the same alone as
 * in the whole text, so a stretch of them does too.
 */
export function prepareBlockTrees(blocks: readonly PreviewBlock[], wanted: readonly PreviewBlock[]): void {
  const want = new Set(wanted);
  let run: Block[] = [];
  for (const block of blocks) {
    const needed = want.has(block) && !trees.has(block.source);
    // A list's part is a list of its own only alone: beside its neighbours it would join them.
    if (needed && !isListPart(block)) {
      run.push(block);
      continue;
    }
    if (run.length) parseRun(run);
    run = [];
    if (needed) blockTree(block.source);
  }
  if (run.length) parseRun(run);
}

/** The top-level elements of one block's text. */
export function blockTree(source: string): RootContent[] {
  let children = trees.get(source);
  if (!children) {
    children = parse(source).children;
    remember(source, children);
  }
  return children;
}
