// The benchmark's page: the product's preview in a column the size of the
// main panel's, with a setter the measuring script drives through WebDriver.
import { useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { MarkdownPreview } from '../../../web/src/workspace/preview';
import { MarkdownBlock } from '../../../web/src/workspace/preview/MarkdownBlock';
import { normalizeMath } from '../../../web/src/workspace/preview/normalizeMath';
import { parseTree, parseWhole } from '../../../web/src/workspace/preview/parseBlocks';
import '../../../web/src/frame/theme.css';

declare global {
  interface Window {
    __bench: {
      show(content: string, whole?: boolean): void;
      blockCount(content: string): number;
    };
  }
}

let setView: (view: { content: string; whole: boolean }) => void = () => {};

function Bench() {
  const [view, set] = useState({ content: '', whole: false });
  setView = set;
  return (
    <div id="bench-column" style={{ width: 520, height: 640, overflow: 'auto', padding: 16, background: '#fff' }}>
      {view.whole ? (
        // The same libraries on the whole text at once, for comparison.
        <div className="md-preview">
          <MarkdownBlock nodes={parseTree(normalizeMath(view.content))} />
        </div>
      ) : (
        <MarkdownPreview content={view.content} />
      )}
    </div>
  );
}

window.__bench = {
  show: (content, whole = false) => flushSync(() => setView({ content, whole })),
  blockCount: (content) => parseWhole(normalizeMath(content)).length,
};

createRoot(document.getElementById('root')!).render(<Bench />);
