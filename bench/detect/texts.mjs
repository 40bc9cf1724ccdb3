// The texts both sides measure, made the same way every run: prose without
// any Markdown mark (looksLikeMarkdown walks it whole) and prose with an
// unlisted https link every few lines and one share link at the very end
// (extractShareLink tries every occurrence).
export const SIZES = { '1 KB': 1024, '100 KB': 100 * 1024, '1 MB': 1024 * 1024 };

const prose = '这是一段普通的回答文字，没有任何标记，只是一句接着一句地写下去。Plain words follow as well.\n';
const linked = '参考资料见 https://example.com/docs/page?id=42 以及后文说明，继续阅读。\n';
const share = 'https://chat.deepseek.com/share/abcdef';

function fill(unit, bytes, tail = '') {
  const budget = bytes - Buffer.byteLength(tail);
  let text = '';
  while (Buffer.byteLength(text + unit) <= budget) text += unit;
  return text + tail;
}

export function makeTexts() {
  const texts = [];
  for (const [label, bytes] of Object.entries(SIZES)) {
    texts.push({ label, kind: 'markdown', text: fill(prose, bytes) });
    texts.push({ label, kind: 'link', text: fill(linked, bytes, share) });
  }
  return texts;
}
