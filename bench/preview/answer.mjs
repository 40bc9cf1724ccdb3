// The benchmark's answers: long chat answers of the kind that stress the
// preview (prose, tables, inline and display math, code), of a given size.
const prose = [
  '在这个问题上，我们需要先厘清几个基本概念，然后再逐步推导结论。',
  'The method converges quickly when the step size is chosen with care, and the error shrinks geometrically.',
  '下面的表格总结了不同参数设置下的实验结果，可以看到性能随规模增长而稳定提升。',
  'Note that **the bound is tight** for small inputs, while for large inputs the *constant factor* dominates.',
];

function table(n, salt) {
  const rows = Array.from({ length: 6 }, (_, r) => `| 方案 ${salt}.${n}.${r} | ${(r * 1.37).toFixed(2)} | ${r * 17 + n} | 稳定 |`);
  return ['| 名称 | 指标 | 数量 | 状态 |', '|:---|:---:|---:|---|', ...rows].join('\n');
}

function formulaParagraph(n, count, salt) {
  const parts = [];
  for (let i = 0; i < count; i++) {
    const k = salt * 100000 + n * count + i;
    parts.push(i % 5 === 4 ? `\n\n\\[\n\\sum_{i=1}^{${k + 2}} \\frac{x_i^2}{\\sqrt{${k} + i}} = \\int_0^1 f_{${k}}(t)\\,dt\n\\]\n\n` : `其中 \\(a_{${k}}^2 + b_{${k}} \\le \\alpha_{${k}}\\) 成立，`);
  }
  return parts.join('');
}

function code(n, salt) {
  const lang = ['python', 'javascript', 'typescript', 'bash', 'json'][n % 5];
  const body = Array.from({ length: 12 }, (_, i) => `    result_${i} = compute(values[${i}], factor=${n}.${i})  # step ${salt}.${i}`).join('\n');
  return `\`\`\`${lang}\ndef block_${n}(values):\n${body}\n    return result_0\n\`\`\``;
}

/**
 * About `targetBytes` of Markdown with `tables` tables, `formulas` formulas and
 * `codes` code blocks. A different `salt` gives blocks of the same shape with
 * other texts, so no block was parsed and no formula typeset before; no two
 * blocks of one answer are the same, as in an answer someone wrote.
 */
export function makeAnswer({ targetBytes, tables, formulas, codes, salt = 0 }) {
  const sections = Math.max(tables, codes, 1);
  const perSection = Math.ceil(formulas / sections);
  const blocks = [];
  for (let s = 0; s < sections; s++) {
    blocks.push(`## 第 ${s + 1} 节 (${salt})`);
    if (s < tables) blocks.push(table(s, salt));
    blocks.push(formulaParagraph(s, Math.min(perSection, formulas - s * perSection), salt));
    if (s < codes) blocks.push(code(s, salt));
  }
  let text = blocks.join('\n\n');
  const bytes = (t) => Buffer.byteLength(t, 'utf8');
  // Prose fills up to the size, spread between the sections.
  let i = 0;
  const parts = text.split('\n\n## ');
  while (bytes(parts.join('\n\n## ')) < targetBytes - 200) {
    parts[i % parts.length] += `\n\n${prose[i % prose.length]} ${prose[(i + 1) % prose.length]} (${salt}.${i})`;
    i++;
  }
  text = parts.join('\n\n## ');
  return `${text}\n\n回答结束 END-OF-ANSWER`;
}
