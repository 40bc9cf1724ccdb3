import { Fragment, memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { RootContent } from 'hast';
import { ListBlock } from './ListBlock';
import { MarkdownBlock } from './MarkdownBlock';
import { normalizeMath } from './normalizeMath';
import { REMOVED_BLOCKS } from './passSizes';
import { PreviewDocument } from './previewDocument';
import type { ListPart, Unit } from './stages';
import { usePreviewLinks } from './usePreviewLinks';
import { useMarkupLibraries } from './useMarkupLibraries';
import { afterPaint, useProgressiveBlocks } from './useProgressiveBlocks';
import './MarkdownPreview.css';

export interface MarkdownPreviewProps {
  /** The answer's Markdown text. */
  content: string;
}

// An answer longer than this is previewed by its beginning: rendering tens
// of MB would hold the page for minutes. Conversion still takes the whole text.
export const PREVIEW_CHARS = 256 * 1024;

/** The part of an answer the preview renders: all of it, or its beginning up to a line end. */
export function previewPart(content: string): string {
  if (content.length <= PREVIEW_CHARS) return content;
  const lineEnd = content.lastIndexOf('\n', PREVIEW_CHARS);
  if (lineEnd > 0) return content.slice(0, lineEnd);
  // One endless line: cut it, never between the halves of a surrogate pair.
  const high = content.charCodeAt(PREVIEW_CHARS - 1);
  return content.slice(0, high >= 0xd800 && high <= 0xdbff ? PREVIEW_CHARS - 1 : PREVIEW_CHARS);
}

type Group = { key: string; nodes: RootContent[]; parts?: undefined } | { key: string; parts: ListPart[] };

/**
 * The units as the renderer's top-level blocks: a long list's parts together,
 * each keyed by its source and how often that came before, so a block keeps
 * its key when the text changes elsewhere. Definitions render nothing.
 */
function grouped(units: readonly Unit[]): Group[] {
  const groups: Group[] = [];
  const seen = new Map<string, number>();
  const keyOf = (source: string) => {
    const n = seen.get(source) ?? 0;
    seen.set(source, n + 1);
    return `${n}:${source}`;
  };
  let list: ListPart[] | null = null;
  for (const unit of units) {
    if (unit.kind === 'block') {
      if (unit.nodes.length) groups.push({ key: keyOf(unit.source), nodes: unit.nodes });
      list = null;
    } else if (list && list[0].list === unit.list) {
      list.push(unit);
    } else {
      list = [unit];
      groups.push({ key: keyOf(`list ${unit.source}`), parts: list });
    }
  }
  return groups;
}

const Blocks = memo(function Blocks({ groups }: { groups: readonly Group[] }) {
  return groups.map((group, index) => (
    // A line break between blocks, as the renderer puts between its own top-level elements.
    <Fragment key={group.key}>
      {index > 0 && '\n'}
      {group.parts ? <ListBlock parts={group.parts} /> : <MarkdownBlock nodes={group.nodes} />}
    </Fragment>
  ));
});

// The blocks a group has to lay out or take down: a long list's are its items.
const itemsOf = (part: ListPart) => part.nodes.filter((node) => node.type === 'element').length;
const weightOf = (group: Group) => (group.parts ? group.parts.reduce((sum, part) => sum + itemsOf(part), 0) : 1);

/** `groups` without their last `count` blocks (at least one part): a long list loses its last parts. */
function withoutLast(groups: readonly Group[], count: number): readonly Group[] {
  let end = groups.length;
  let left = count;
  while (end > 0 && left > 0) {
    const group = groups[end - 1];
    if (!group.parts) {
      end--;
      left--;
      continue;
    }
    let parts = group.parts.length;
    while (parts > 0 && (left === count || itemsOf(group.parts[parts - 1]) <= left)) left -= itemsOf(group.parts[--parts]);
    if (parts > 0) return [...groups.slice(0, end - 1), { ...group, parts: group.parts.slice(0, parts) }];
    end--;
  }
  return groups.slice(0, end);
}

interface Containers {
  document: PreviewDocument | null;
  /** The key of the element that shows `document`. */
  key: number;
  /** Elements of answers before, out of sight, and the blocks each has left. */
  leaving: { key: number; groups: readonly Group[] }[];
}

/**
 * Where the blocks of each answer are shown. A new answer that would take
 * down more shown blocks (or a long list's items) than a pass can is shown in
 * an element of its own at once, and the old one, out of sight and out of the
 * preview, loses its blocks in parts after each paint: taking down thousands
 * of blocks in one go holds the page for a tenth of a second. Otherwise the
 * blocks they share stay as they are.
 */
function useContainers(document: PreviewDocument | null, groups: readonly Group[]): Containers {
  const last = useRef<readonly Group[]>([]);
  const [state, setState] = useState<Containers>({ document, key: 0, leaving: [] });
  let current = state;
  if (state.document !== document) {
    const staying = new Set(groups.map((group) => group.key));
    let going = 0;
    for (const group of last.current) if (!staying.has(group.key)) going += weightOf(group);
    current =
      going > REMOVED_BLOCKS
        ? { document, key: state.key + 1, leaving: [...state.leaving, { key: state.key, groups: last.current }] }
        : { ...state, document };
    setState(current);
  }
  useLayoutEffect(() => {
    last.current = groups;
  });
  const { leaving } = current;
  useEffect(() => {
    if (!leaving.length) return;
    return afterPaint(() =>
      setState((now) => ({
        ...now,
        leaving: now.leaving
          .map(({ key, groups }) => ({ key, groups: withoutLast(groups, REMOVED_BLOCKS) }))
          .filter(({ groups }) => groups.length > 0),
      })),
    );
  }, [leaving]);
  return current;
}

/** An answer rendered as Markdown with math, highlighted code, diagrams and thinking blocks. */
export function MarkdownPreview({ content }: MarkdownPreviewProps) {
  const part = useMemo(() => previewPart(content), [content]);
  const text = useMemo(() => normalizeMath(part), [part]);
  const ready = useMarkupLibraries(text);
  // Parsed as far as the first pass goes at once; the rest in the worker, or on the page pass by pass.
  const document = useMemo(() => (ready === null ? null : new PreviewDocument(ready)), [ready]);
  const shown = useProgressiveBlocks(document);
  const groups = grouped(shown);
  const { key, leaving } = useContainers(document, groups);
  const ref = useRef<HTMLDivElement>(null);
  usePreviewLinks(ref, key);
  const cut = part.length < content.length;
  return (
    <>
      {/* In one list, so the element of an answer replaced is kept as it is, only put out of sight after the preview's own element; never part of the preview: not shown, nor in a rich copy (which takes the first). */}
      {[{ key, groups }, ...leaving].map((container) =>
        container.key === key ? (
          <div className="md-preview" ref={ref} key={container.key}>
            <Blocks groups={container.groups} />
          </div>
        ) : (
          <div className="md-preview md-preview--gone" aria-hidden key={container.key}>
            <Blocks groups={container.groups} />
          </div>
        ),
      )}
      {/* Outside the preview element, so a rich copy never carries it. */}
      {cut && <p className="md-preview-more">预览仅显示开头部分，转换使用完整内容</p>}
    </>
  );
}
