import { render } from '@testing-library/react';
import Markdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { normalizeMath } from '../../web/src/workspace/preview/normalizeMath';
import { PreviewCode } from '../../web/src/workspace/preview/PreviewCode';
import { PreviewPre } from '../../web/src/workspace/preview/PreviewPre';

/** The markup react-markdown itself makes of the whole text, with the preview's code renderers. */
export function previewReference(text: string): string {
  const { container, unmount } = render(
    <div className="md-preview">
      <Markdown remarkPlugins={[remarkGfm, remarkMath]} components={{ code: PreviewCode, pre: PreviewPre }}>
        {normalizeMath(text)}
      </Markdown>
    </div>,
  );
  const html = container.innerHTML;
  unmount();
  return html;
}
