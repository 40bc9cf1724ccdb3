import { cloneElement, memo, type ReactElement } from 'react';
import type { RootContent } from 'hast';
import { toJsxRuntime } from 'hast-util-to-jsx-runtime';
import { renderOptions } from './MarkdownBlock';
import type { ListPart } from './stages';

// One part's items, each after a line feed, without the line feed that closes
// the list: the list puts it, so the parts join into the markup of one list.
const ListItems = memo(function ListItems({ nodes }: { nodes: RootContent[] }) {
  return toJsxRuntime({ type: 'root', children: nodes }, renderOptions);
});

export interface ListBlockProps {
  parts: readonly ListPart[];
}

/** A long list shown part by part, the parts so far as the items of one list element. */
export function ListBlock({ parts }: ListBlockProps) {
  const { element, closed } = parts[0].wrapper;
  const list = toJsxRuntime(element, renderOptions) as ReactElement;
  const items = parts.map((part) => <ListItems key={part.index} nodes={part.nodes} />);
  return cloneElement(list, undefined, items, closed ? '\n' : null);
}
