// The benchmark's page: the product's preview in a column the size of the
// main panel's, with a setter the measuring script drives through WebDriver.
import { useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import Markdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { MarkdownPreview as BasePreview } from '@preview-base';
import { MarkdownPreview } from '../../../web/src/workspace/preview';
import { MarkdownBlock } from '../../../web/src/workspace/preview/MarkdownBlock';
import { loadLibrary } from '../../../web/src/workspace/preview/markupLibraries';
import { normalizeMath } from '../../../web/src/workspace/preview/normalizeMath';
import { parseTree, parseWhole } from '../../../web/src/workspace/preview/parseBlocks';
import { PreviewCode } from '../../../web/src/workspace/preview/PreviewCode';
import { PreviewPre } from '../../../web/src/workspace/preview/PreviewPre';
import '../../../web/src/frame/theme.css';

declare global {
  interface Window {
    __bench: {
      /**
       * Shows `content` in the preview, the version measured beside it
       * (`base`), rendered whole at once, or by react-markdown itself on the
       * whole text (`reference`: what the preview is to look like; load the
       * libraries first).
       */
      show(content: string, how?: How): void;
      blockCount(content: string): number;
      /** Loads the typesetter and the highlighter, which the preview loads when it needs them. */
      loadLibraries(): Promise<unknown>;
    };
  }
}

type How = 'preview' | 'base' | 'whole' | 'reference';
let setView: (view: { content: string; how: How }) => void = () => {};

function Bench() {
  const [view, set] = useState<{ content: string; how: How }>({ content: '', how: 'preview' });
  setView = set;
  return (
    <div id="bench-column" style={{ width: 520, height: 640, overflow: 'auto', padding: 16, background: '#fff' }}>
      {view.how === 'reference' ? (
        <div className="md-preview">
          <Markdown remarkPlugins={[remarkGfm, remarkMath]} components={{ code: PreviewCode, pre: PreviewPre }}>
            {normalizeMath(view.content)}
          </Markdown>
        </div>
      ) : view.how === 'whole' ? (
        // The same libraries on the whole text at once, for comparison.
        <div className="md-preview">
          <MarkdownBlock nodes={parseTree(normalizeMath(view.content))} />
        </div>
      ) : view.how === 'base' ? (
        <BasePreview content={view.content} />
      ) : (
        <MarkdownPreview content={view.content} />
      )}
    </div>
  );
}

window.__bench = {
  show: (content, how = 'preview') => flushSync(() => setView({ content, how })),
  blockCount: (content) => parseWhole(normalizeMath(content)).length,
  loadLibraries: () => Promise.all([loadLibrary('math'), loadLibrary('code')]),
};

createRoot(document.getElementById('root')!).render(<Bench />);
