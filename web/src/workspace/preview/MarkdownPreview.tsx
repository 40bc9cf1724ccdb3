import { Fragment, useMemo, useRef } from 'react';
import { prepareBlockTrees } from './blockTrees';
import { MarkdownBlock } from './MarkdownBlock';
import { normalizeMath } from './normalizeMath';
import { splitBlocks } from './splitBlocks';
import { usePreviewLinks } from './usePreviewLinks';
import { useProgressiveBlocks } from './useProgressiveBlocks';
import 'katex/dist/katex.min.css';
import 'highlight.js/styles/github.css';
import './MarkdownPreview.css';

export interface MarkdownPreviewProps {
  /** The answer's Markdown text. */
  content: string;
}

/** An answer rendered as Markdown with math, highlighted code, diagrams and thinking blocks. */
export function MarkdownPreview({ content }: MarkdownPreviewProps) {
  const blocks = useMemo(() => splitBlocks(normalizeMath(content)), [content]);
  const shown = useProgressiveBlocks(blocks);
  // This pass's new blocks are parsed together, not one by one.
  prepareBlockTrees(blocks, shown);
  const ref = useRef<HTMLDivElement>(null);
  usePreviewLinks(ref);
  return (
    <div className="md-preview" ref={ref}>
      {shown.map((block, index) => (
        // A line break between blocks, as the renderer puts between its own top-level elements.
        <Fragment key={block.key}>
          {index > 0 && '\n'}
          <MarkdownBlock source={block.source} />
        </Fragment>
      ))}
    </div>
  );
}
