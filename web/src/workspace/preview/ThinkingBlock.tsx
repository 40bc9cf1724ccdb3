export interface ThinkingBlockProps {
  text: string;
}

/** A model's chain of thought: plain text with its line breaks, never read as Markdown. */
export function ThinkingBlock({ text }: ThinkingBlockProps) {
  return <div className="md-thinking">{text.replace(/\n$/, '')}</div>;
}
