import type { ElementContent, Root as HastRoot, RootContent } from 'hast';
import { urlAttributes } from 'html-url-attributes';
import type { Root as MdastRoot, RootContent as MdastNode } from 'mdast';
import { defaultUrlTransform } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import remarkRehype from 'remark-rehype';
import { unified } from 'unified';
import { visit } from 'unist-util-visit';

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

/** The renderer's syntax tree of a text: its top-level nodes carry their place in it. */
export const syntaxTree = (text: string): MdastRoot => processor.parse(text);

/** The syntax tree's nodes as the element tree React gets: raw HTML as text, addresses through the URL filter. */
function elementTree(children: MdastNode[]): HastRoot {
  const tree = processor.runSync({ type: 'root', children });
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

/** The top-level elements of a whole text, with the line feeds between them: what the renderer renders. */
export const parseTree = (text: string): RootContent[] => withoutPlaces(elementTree(syntaxTree(text).children).children);

/**
 * One of the renderer's top-level blocks: where its first line starts in the
 * text, its source (that line's start to the block's end) and its elements.
 * A definition has none. The footnotes, which come from no one place, are a
 * block of their own with an empty source at the end of the text.
 */
export interface ParsedBlock {
  start: number;
  source: string;
  nodes: RootContent[];
}

// The line feeds the renderer puts between top-level elements; they belong to no block.
const isSeparator = (node: RootContent) => node.type === 'text' && !node.position && node.value === '\n';

// Places in the source are not rendered: dropped, the trees are smaller to
// send from the worker and compare, and the same block compares equal wherever it stands.
function withoutPlaces<T>(nodes: T[]): T[] {
  for (const node of nodes) {
    visit(node as RootContent, (inner) => {
      delete inner.position;
    });
  }
  return nodes;
}

const lineStart = (text: string, offset: number) => text.lastIndexOf('\n', offset - 1) + 1;

/**
 * The blocks of `nodes`, top-level nodes of the syntax tree of `text`, with
 * their elements; `offset` is where `text` stands in the answer. Each block's
 * elements are those that come from its place, with the separators between them.
 */
export function blocksOf(text: string, nodes: MdastNode[], offset = 0): ParsedBlock[] {
  const blocks: ParsedBlock[] = nodes.map((node) => {
    const start = lineStart(text, node.position!.start.offset!);
    return { start: offset + start, source: text.slice(start, node.position!.end.offset), nodes: [] };
  });
  const footnotes: RootContent[] = [];
  let current = 0;
  for (const element of elementTree(nodes).children) {
    if (isSeparator(element)) continue;
    const at = element.position?.start.offset;
    if (at === undefined) {
      footnotes.push(element);
      continue;
    }
    while (current + 1 < nodes.length && at >= nodes[current + 1].position!.start.offset!) current++;
    const own = blocks[current].nodes;
    if (own.length) own.push({ type: 'text', value: '\n' });
    own.push(element);
  }
  for (const block of blocks) withoutPlaces(block.nodes);
  if (footnotes.length) blocks.push({ start: offset + text.length, source: '', nodes: withoutPlaces(footnotes) });
  return blocks;
}

/** The blocks of a whole text. */
export function parseWhole(text: string): ParsedBlock[] {
  return blocksOf(text, syntaxTree(text).children);
}

/**
 * Runs the pipeline once on a short text with the usual marks, its result
 * dropped: the first parse compiles the parser's code, and on its own it
 * costs a tenth of a second before any answer is shown.
 */
export function warmUpParser(): void {
  parseWhole('# a\n\n- b **c** `d` [e](https://example.com) $f$\n\n| g | h |\n|---|---|\n| 1 | 2 |\n\n```js\ni\n```\n\n> j\n\n1. k');
}

export const textOf = (node: ElementContent | RootContent): string =>
  node.type === 'text' ? node.value : node.type === 'element' ? node.children.map(textOf).join('') : '';
