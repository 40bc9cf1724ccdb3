// The benchmark's page: the product's preview in a column the size of the
// main panel's, with a setter the measuring script drives through WebDriver.
import { useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { MarkdownPreview as BasePreview } from '@preview-base';
import { MarkdownPreview } from '../../../web/src/workspace/preview';
import { MarkdownBlock } from '../../../web/src/workspace/preview/MarkdownBlock';
import { normalizeMath } from '../../../web/src/workspace/preview/normalizeMath';
import { parseTree, parseWhole } from '../../../web/src/workspace/preview/parseBlocks';
import '../../../web/src/frame/theme.css';

declare global {
  interface Window {
    __bench: {
      /** Shows `content` in the preview, the version measured beside it (`base`), or rendered whole at once. */
      show(content: string, how?: 'preview' | 'base' | 'whole'): void;
      blockCount(content: string): number;
    };
  }
}

type How = 'preview' | 'base' | 'whole';
let setView: (view: { content: string; how: How }) => void = () => {};

function Bench() {
  const [view, set] = useState<{ content: string; how: How }>({ content: '', how: 'preview' });
  setView = set;
  return (
    <div id="bench-column" style={{ width: 520, height: 640, overflow: 'auto', padding: 16, background: '#fff' }}>
      {view.how === 'whole' ? (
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
};

createRoot(document.getElementById('root')!).render(<Bench />);
