// The diagram library is large: it is fetched (as its own chunk) the first
// time a diagram is drawn, never with the first load.
const diagramSettings = { startOnLoad: false, securityLevel: 'strict', theme: 'neutral' } as const;

/** A fresh element id for one render: "mermaid-" and random base-36 digits. */
export function diagramId(): string {
  return `mermaid-${Math.random().toString(36).slice(2)}`;
}

/** Draws `chart` into SVG text under the element id `id`. */
export async function renderDiagram(id: string, chart: string): Promise<string> {
  const { default: mermaid } = await import('mermaid');
  mermaid.initialize(diagramSettings);
  try {
    const { svg } = await mermaid.render(id, chart);
    return svg;
  } finally {
    // A failed render can leave its scratch element (or an error picture) in the body.
    for (const stray of [document.getElementById(id), document.getElementById(`d${id}`)]) stray?.remove();
  }
}
