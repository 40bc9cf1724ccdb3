import type { ComponentPropsWithoutRef, ReactNode } from 'react';
import { Children, isValidElement } from 'react';
import type { ExtraProps } from 'react-markdown';
import { CodeBlock } from './CodeBlock';
import { MermaidBlock } from './MermaidBlock';
import { PreviewMath } from './PreviewMath';
import { mathDisplayMode } from './renderMath';
import { ThinkingBlock } from './ThinkingBlock';

type CodeProps = ComponentPropsWithoutRef<'code'> & ExtraProps;

function plainText(node: ReactNode): string {
  return Children.toArray(node)
    .map((child) => {
      if (typeof child === 'string' || typeof child === 'number') return String(child);
      if (isValidElement<{ children?: ReactNode }>(child)) return plainText(child.props.children);
      return '';
    })
    .join('');
}

/** The renderer's `code` element: math, inline code, or a code, diagram or thinking block. */
export function PreviewCode({ className, children, node: _node, ...rest }: CodeProps) {
  const displayMode = mathDisplayMode(className ?? '');
  if (displayMode !== null) return <PreviewMath source={plainText(children)} displayMode={displayMode} />;
  const language = /language-(\w+)/.exec(className ?? '')?.[1]?.toLowerCase() ?? '';
  const text = plainText(children);
  if (!language && !text.includes('\n')) {
    return (
      <code className={className} {...rest}>
        {children}
      </code>
    );
  }
  if (language === 'mermaid') return <MermaidBlock chart={text} />;
  if (language === 'thinking') return <ThinkingBlock text={text} />;
  return <CodeBlock language={language} code={text} />;
}
