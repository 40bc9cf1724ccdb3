import { useMemo } from 'react';
import { highlightCode } from './highlightCode';

export interface CodeBlockProps {
  /** The fence's language name, lower case; may be empty. */
  language: string;
  code: string;
}

/** A fenced code block: its language label and the highlighted code. */
export function CodeBlock({ language, code }: CodeBlockProps) {
  const html = useMemo(() => highlightCode(code.replace(/\n$/, ''), language), [code, language]);
  return (
    <div className="md-code">
      {language && <span className="md-code__lang">{language}</span>}
      <pre>
        {/* The highlighter escapes the code; only its own spans are markup. */}
        <code dangerouslySetInnerHTML={{ __html: html }} />
      </pre>
    </div>
  );
}
