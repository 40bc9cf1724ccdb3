// Long Markdown answers of the shapes a person copies, for the tests and the
// bench that copy tens of MB. "long-list": a heading and one endless list.
// "ordinary": sections of a heading, a short list, a small table and a
// paragraph, repeated, so the preview's beginning is a few thousand small blocks.

const listLine = '- 第二点 **重点** 0123456789 abcdefghijklmnopqrstuvwxyz\n';

function section(n, tag) {
  return (
    `## 第 ${n} 节 季度数据${tag}\n\n` +
    '- 第一点 **重点** 说明\n- 第二点 说明文字\n- 第三点\n\n' +
    `| 项目 | 数值 | 备注 |\n| --- | --- | --- |\n| 收入 | ${n} | 同比增长 |\n| 成本 | 45 | 持平 |\n\n` +
    '这一段是普通的说明文字，写着几句话，带一个 `代码` 和一个[链接](https://example.com/)。\n\n'
  );
}

export const bigAnswerShapes = ['long-list', 'ordinary'];

/**
 * A Markdown answer of `shape` at least `bytes` long in UTF-8, ending with
 * `tail` (say a mark the preview must not show); `tag` makes it differ from
 * another of the same shape (in its first heading, and in every section's).
 */
export function bigAnswer(shape, { bytes = 50 << 20, tag = '', tail = '' } = {}) {
  if (shape === 'long-list') {
    const lines = Math.ceil(bytes / Buffer.byteLength(listLine));
    return `# 回答${tag}\n\n${listLine.repeat(lines)}${tail}`;
  }
  if (shape === 'ordinary') {
    const parts = [`# 回答${tag}\n\n`];
    let size = Buffer.byteLength(parts[0]);
    for (let n = 1; size < bytes; n++) {
      const next = section(n, tag);
      parts.push(next);
      size += Buffer.byteLength(next);
    }
    parts.push(tail);
    return parts.join('');
  }
  throw new Error(`no answer shape ${shape}`);
}
