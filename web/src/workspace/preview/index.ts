// The answer preview: rendered Markdown with math, code, diagrams and thinking blocks.
export { MarkdownPreview } from './MarkdownPreview';
export type { MarkdownPreviewProps } from './MarkdownPreview';
export { normalizeMath } from './normalizeMath';
export { warmUpParser } from './parseBlocks';
export { highlightCode } from './highlightCode';
export { CodeBlock } from './CodeBlock';
export { ThinkingBlock } from './ThinkingBlock';
export { MermaidBlock } from './MermaidBlock';
