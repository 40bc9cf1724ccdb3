import { cloneElement, memo, type ReactElement } from 'react';
import type { Element, RootContent } from 'hast';
import { toJsxRuntime } from 'hast-util-to-jsx-runtime';
import { blockTree } from './blockTrees';
import { MarkdownBlock, renderOptions } from './MarkdownBlock';
import type { ListPart } from './listParts';

const isLineFeed = (node: RootContent | undefined) => node?.type === 'text' && node.value === '\n';

function listOf(source: string): Element | null {
  const tree = blockTree(source);
  const [list] = tree;
  return tree.length === 1 && list.type === 'element' && (list.tagName === 'ul' || list.tagName === 'ol') ? list : null;
}

// One part's items, without the line feed that closes the list: the next part
// or the list itself puts it, so the parts join into the markup of one list.
const ListItems = memo(function ListItems({ source }: { source: string }) {
  const children = listOf(source)?.children ?? [];
  const items = isLineFeed(children.at(-1)) ? children.slice(0, -1) : children;
  return toJsxRuntime({ type: 'root', children: items }, renderOptions);
});

export interface ListBlockProps {
  parts: readonly ListPart[];
}

/** A long list shown part by part, the parts so far as the items of one list element. */
export function ListBlock({ parts }: ListBlockProps) {
  const list = listOf(parts[0].source);
  // Not a list after all: each part as a block of its own, rather than nothing.
  if (!list) return parts.map((part) => <MarkdownBlock key={part.key} source={part.source} />);
  const element = toJsxRuntime({ ...list, children: [] }, renderOptions) as ReactElement;
  const items = parts.map((part) => <ListItems key={part.key} source={part.source} />);
  return cloneElement(element, undefined, items, isLineFeed(list.children.at(-1)) ? '\n' : null);
}
