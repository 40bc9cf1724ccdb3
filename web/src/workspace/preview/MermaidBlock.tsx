import { useEffect, useState } from 'react';
import { CodeBlock } from './CodeBlock';
import { diagramId, renderDiagram } from './renderDiagram';

export interface MermaidBlockProps {
  chart: string;
}

/** A diagram drawn from its source, or the source as code when it cannot be drawn. */
export function MermaidBlock({ chart }: MermaidBlockProps) {
  const [svg, setSvg] = useState('');
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    let current = true;
    renderDiagram(diagramId(), chart).then(
      (drawn) => {
        if (!current) return;
        setSvg(drawn);
        setFailed(false);
      },
      () => {
        if (current) setFailed(true);
      },
    );
    // The outcome of a render for an older chart, or for a block that has gone, is dropped.
    return () => {
      current = false;
    };
  }, [chart]);

  if (failed) return <CodeBlock language="mermaid" code={chart} />;
  // The library sanitises its own output under the strict security level.
  return <div className="md-mermaid" dangerouslySetInnerHTML={{ __html: svg }} />;
}
