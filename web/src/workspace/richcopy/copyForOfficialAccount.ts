const COPY_FAILED = '复制失败';

// The serialiser writes only these references into text.
const REFERENCES: Record<string, string> = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&nbsp;': '\u00a0', '&quot;': '"' };

/** The plain-text alternative: the HTML with every tag removed and its character references read. */
export function plainTextOf(html: string): string {
  return html.replace(/<[^>]*>/g, '').replace(/&(?:amp|lt|gt|nbsp|quot);/g, (ref) => REFERENCES[ref]);
}

function copyWithCommand(html: string, plain: string): void {
  const onCopy = (event: ClipboardEvent) => {
    event.clipboardData?.setData('text/html', html);
    event.clipboardData?.setData('text/plain', plain);
    event.preventDefault();
  };
  document.addEventListener('copy', onCopy, { once: true });
  let ran = false;
  try {
    ran = document.execCommand('copy');
  } finally {
    document.removeEventListener('copy', onCopy);
  }
  if (!ran) throw new Error(COPY_FAILED);
}

/** Puts `html` and its plain text on the clipboard as one item; fails with "复制失败". */
export async function copyForOfficialAccount(html: string): Promise<void> {
  const plain = plainTextOf(html);
  if (typeof ClipboardItem === 'function' && typeof navigator.clipboard?.write === 'function') {
    const item = new ClipboardItem({
      'text/html': new Blob([html], { type: 'text/html' }),
      'text/plain': new Blob([plain], { type: 'text/plain' }),
    });
    try {
      await navigator.clipboard.write([item]);
    } catch {
      throw new Error(COPY_FAILED);
    }
    return;
  }
  try {
    copyWithCommand(html, plain);
  } catch {
    throw new Error(COPY_FAILED);
  }
}
