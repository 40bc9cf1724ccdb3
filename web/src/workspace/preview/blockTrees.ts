import type { RootContent } from 'hast';
import { isListPart, type PreviewBlock } from './listParts';
import { parseBlock, parseRuns, type ParsedBlock, type Run } from './parseBlocks';
import { parseOffPage } from './parseOffPage';
import { rememberMath } from './renderMath';

export { warmUpParser } from './parseBlocks';

// Element trees by block text: a block is parsed once, whichever answer it is
// seen in again. Bounded by the text they were made from: trees take some 30
// bytes a character, so this is about three long answers in 15 MB.
const trees = new Map<string, RootContent[]>();
let cachedChars = 0;
const CACHE_CHARS = 500_000;

// Block texts the parser worker is parsing now, each with the answer to wait for.
const parsing = new Map<string, Promise<void>>();

function remember(source: string, children: RootContent[]): void {
  if (cachedChars + source.length > CACHE_CHARS) {
    trees.clear();
    cachedChars = 0;
  }
  trees.set(source, children);
  cachedChars += source.length;
}

const rememberAll = (blocks: readonly ParsedBlock[]) => blocks.forEach(([source, children]) => remember(source, children));

/**
 * The runs that give the trees of `wanted` not made yet (nor, if asked, being made):
 * each stretch of adjacent such blocks as one text, each list part alone.
 * Blocks render the same alone as in the whole text, so a stretch of them does too.
 */
function runsFor(blocks: readonly PreviewBlock[], wanted: readonly PreviewBlock[], skipParsing: boolean): Run[] {
  const want = new Set(wanted);
  const runs: Run[] = [];
  let run: string[] = [];
  const close = () => {
    if (run.length) runs.push({ sources: run, alone: false });
    run = [];
  };
  for (const block of blocks) {
    const needed = want.has(block) && !trees.has(block.source) && !(skipParsing && parsing.has(block.source));
    if (needed && !isListPart(block)) {
      run.push(block.source);
      continue;
    }
    close();
    if (needed) runs.push({ sources: [block.source], alone: true });
  }
  close();
  return runs;
}

/** Makes sure the trees of `wanted` are ready, parsing those not made yet on the page. */
export function prepareBlockTrees(blocks: readonly PreviewBlock[], wanted: readonly PreviewBlock[]): void {
  rememberAll(parseRuns(runsFor(blocks, wanted, false)));
}

/**
 * Has the parser worker make the trees of `wanted`, and typeset their
 * formulas, while the page does other work. Nothing happens where no worker can run: the page parses them when
 * it needs them, as it does when the worker fails.
 */
export function parseBlockTreesAhead(blocks: readonly PreviewBlock[], wanted: readonly PreviewBlock[]): void {
  const runs = runsFor(blocks, wanted, true);
  if (!runs.length) return;
  const answer = parseOffPage(runs);
  if (!answer) return;
  const done = answer.then((parsed) => {
    if (parsed?.blocks) rememberAll(parsed.blocks);
    for (const [key, math] of parsed?.math ?? []) rememberMath(key, math);
    for (const run of runs) for (const source of run.sources) parsing.delete(source);
  });
  for (const run of runs) for (const source of run.sources) parsing.set(source, done);
}

/** Resolves when the worker is done with those of `wanted` it is parsing; null if none. */
export function blockTreesParsed(wanted: readonly PreviewBlock[]): Promise<void> | null {
  const waits = [...new Set(wanted.flatMap((block) => parsing.get(block.source) ?? []))];
  return waits.length ? Promise.all(waits).then(() => {}) : null;
}

/** The top-level elements of one block's text. */
export function blockTree(source: string): RootContent[] {
  let children = trees.get(source);
  if (!children) {
    children = parseBlock(source);
    remember(source, children);
  }
  return children;
}
