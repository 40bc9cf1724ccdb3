import { Fragment, useMemo, useRef } from 'react';
import type { RootContent } from 'hast';
import { ListBlock } from './ListBlock';
import { MarkdownBlock } from './MarkdownBlock';
import { normalizeMath } from './normalizeMath';
import { PreviewDocument } from './previewDocument';
import type { ListPart, Unit } from './stages';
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

/** An answer rendered as Markdown with math, highlighted code, diagrams and thinking blocks. */
export function MarkdownPreview({ content }: MarkdownPreviewProps) {
  const part = useMemo(() => previewPart(content), [content]);
  const text = useMemo(() => normalizeMath(part), [part]);
  const ready = useMarkupLibraries(text);
  // Parsed as far as the first pass goes at once; the rest in the worker, or on the page pass by pass.
  const document = useMemo(() => (ready === null ? null : new PreviewDocument(ready)), [ready]);
  const shown = useProgressiveBlocks(document);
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
            {group.parts ? <ListBlock parts={group.parts} /> : <MarkdownBlock nodes={group.nodes} />}
          </Fragment>
        ))}
      </div>
      {/* Outside the preview element, so a rich copy never carries it. */}
      {cut && <p className="md-preview-more">预览仅显示开头部分，转换使用完整内容</p>}
    </>
  );
}
