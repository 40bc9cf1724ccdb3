import {
  blockCodeStyle,
  inlineCodeStyle,
  inlineSpanStyle,
  officialAccountBodyStyle,
  officialAccountStyles,
} from './officialAccountStyles';

// Inside a list item these stay blocks; everything else is gathered into inline spans.
const BLOCK_TAGS = new Set(['ul', 'ol', 'pre', 'table', 'blockquote', 'div', 'section']);

const tagOf = (element: Element) => element.localName.toLowerCase();

function inlineSpan(doc: Document): HTMLSpanElement {
  const span = doc.createElement('span');
  span.setAttribute('style', inlineSpanStyle);
  return span;
}

/**
 * Turns each list item's inline content, its paragraphs included, into inline
 * spans, so an editor that drops paragraph margins in lists keeps the text on
 * the item's line; nested lists, code, tables and quotes stay blocks.
 */
export function flattenListItems(root: Element): void {
  const doc = root.ownerDocument;
  for (const item of Array.from(root.querySelectorAll('li'))) {
    for (const child of Array.from(item.children)) {
      if (tagOf(child) !== 'p') continue;
      const span = inlineSpan(doc);
      span.append(...Array.from(child.childNodes));
      child.replaceWith(span);
    }
    let run: ChildNode[] = [];
    const wrap = () => {
      if (!run.length) return;
      const span = inlineSpan(doc);
      item.insertBefore(span, run[0]);
      span.append(...run);
      run = [];
    };
    for (const node of Array.from(item.childNodes)) {
      if (node.nodeType === Node.ELEMENT_NODE && BLOCK_TAGS.has(tagOf(node as Element))) wrap();
      else run.push(node);
    }
    wrap();
  }
}

function prependStyle(element: Element, style: string): void {
  const existing = element.getAttribute('style');
  element.setAttribute('style', existing ? `${style} ${existing}` : style);
}

/** Puts each element's fixed style in front of its own inline style, which therefore wins. */
export function applyOfficialAccountStyles(root: Element): void {
  for (const element of Array.from(root.querySelectorAll('*'))) {
    const tag = tagOf(element);
    const style = officialAccountStyles[tag];
    if (style) prependStyle(element, style);
    if (tag === 'code') {
      const parent = element.parentElement;
      prependStyle(element, parent && tagOf(parent) === 'pre' ? blockCodeStyle : inlineCodeStyle);
    }
  }
}

/** The rendered preview (its `md-preview` element) as HTML with inline styles; the preview itself is left alone. */
export function buildOfficialAccountHtml(preview: Element): string {
  const copy = preview.cloneNode(true) as Element;
  flattenListItems(copy);
  applyOfficialAccountStyles(copy);
  // Serialised by hand: parsing the copy again (innerHTML) would load its images.
  const style = officialAccountBodyStyle.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
  return `<section style="${style}">${copy.innerHTML}</section>`;
}
