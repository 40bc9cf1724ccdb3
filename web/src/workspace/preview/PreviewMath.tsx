import { renderMath } from './renderMath';

export interface PreviewMathProps {
  source: string;
  displayMode: boolean;
}

/**
 * A formula typeset by KaTeX. The markup goes in as HTML (the browser's own
 * parser is far quicker than one element per glyph through React); it is
 * KaTeX's output, whose text it escapes.
 */
export function PreviewMath({ source, displayMode }: PreviewMathProps) {
  const { className, title, style, html } = renderMath(source, displayMode);
  return <span className={className} title={title} style={style} dangerouslySetInnerHTML={{ __html: html }} />;
}
