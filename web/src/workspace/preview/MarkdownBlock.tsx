import { memo } from 'react';
import type { RootContent } from 'hast';
import { toJsxRuntime, type Components, type Options } from 'hast-util-to-jsx-runtime';
import { Fragment, jsx, jsxs } from 'react/jsx-runtime';
import { PreviewCode } from './PreviewCode';
import { PreviewPre } from './PreviewPre';

// A module constant, so that an unchanged block compares equal and is skipped.
const components: Partial<Components> = { code: PreviewCode, pre: PreviewPre };

export const renderOptions: Options = { Fragment, jsx, jsxs, components, ignoreInvalidStyle: true, passKeys: true, passNode: true };

export interface MarkdownBlockProps {
  /** The block's elements, as the renderer made them of the whole text. */
  nodes: RootContent[];
}

/**
 * One top-level block of the answer, rendered on its own: a change elsewhere
 * in the text leaves it (and its math, code and diagrams) untouched.
 * Raw HTML in the source stays text, and link addresses pass the renderer's
 * URL filter (javascript: and the like are dropped).
 */
export const MarkdownBlock = memo(function MarkdownBlock({ nodes }: MarkdownBlockProps) {
  return toJsxRuntime({ type: 'root', children: nodes }, renderOptions);
});
