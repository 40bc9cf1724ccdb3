import { Fragment, useMemo, useRef } from 'react';
import { blockTreesParsed, parseBlockTreesAhead, prepareBlockTrees } from './blockTrees';
import { ListBlock } from './ListBlock';
import { isListPart, withListParts, type ListPart, type PreviewBlock } from './listParts';
import { MarkdownBlock } from './MarkdownBlock';
import { normalizeMath } from './normalizeMath';
import { splitBlocks } from './splitBlocks';
import { usePreviewLinks } from './usePreviewLinks';
import { useMarkupLibraries } from './useMarkupLibraries';
import { useProgressiveBlocks } from './useProgressiveBlocks';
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

type Group = { key: string; source: string; parts?: undefined } | { key: string; parts: ListPart[] };

/** The blocks as the renderer's top-level blocks: a long list's parts together. */
function grouped(blocks: readonly PreviewBlock[]): Group[] {
  const groups: Group[] = [];
  for (const block of blocks) {
    if (!isListPart(block)) {
      groups.push(block);
      continue;
    }
    const last = groups.at(-1);
    if (last?.parts && last.key === block.list) last.parts.push(block);
    else groups.push({ key: block.list, parts: [block] });
  }
  return groups;
}

/** An answer rendered as Markdown with math, highlighted code, diagrams and thinking blocks. */
export function MarkdownPreview({ content }: MarkdownPreviewProps) {
  const part = useMemo(() => previewPart(content), [content]);
  const parsed = useMemo(() => withListParts(splitBlocks(normalizeMath(part))), [part]);
  const blocks = useMarkupLibraries(parsed);
  // The later passes are parsed in the worker, one message each so the next
  // pass's trees come first, while the page shows the ones before.
  const shown = useProgressiveBlocks(blocks, (passes) => {
    for (const pass of passes) parseBlockTreesAhead(blocks, pass);
    return blockTreesParsed(passes[0]);
  });
  // This pass's new blocks are parsed together, not one by one.
  prepareBlockTrees(blocks, shown);
  const ref = useRef<HTMLDivElement>(null);
  usePreviewLinks(ref);
  const cut = part.length < content.length;
  return (
    <>
      <div className="md-preview" ref={ref}>
        {grouped(shown).map((group, index) => (
          // A line break between blocks, as the renderer puts between its own top-level elements.
          <Fragment key={group.key}>
            {index > 0 && '\n'}
            {group.parts ? <ListBlock parts={group.parts} /> : <MarkdownBlock source={group.source} />}
          </Fragment>
        ))}
      </div>
      {/* Outside the preview element, so a rich copy never carries it. */}
      {cut && <p className="md-preview-more">预览仅显示开头部分，转换使用完整内容</p>}
    </>
  );
}
