import { describe, expect, it } from 'vitest';
import { normalizeMath } from '../../../../web/src/workspace/preview';

describe('normalizeMath', () => {
  it.each<[string, string, string]>([
    ['inline math in a sentence', 'Energy: \\(E = mc^2\\) here.', 'Energy: $E = mc^2$ here.'],
    ['inline math trimmed', 'a \\( x + 1 \\) b', 'a $x + 1$ b'],
    [
      'a display block on its own lines',
      'Before\n\\[\n\\int_0^1 x\\,dx\n\\]\nAfter',
      'Before\n\n$$\n\\int_0^1 x\\,dx\n$$\n\nAfter',
    ],
    ['a display block at the start of the text', '\\[x^2\\]\nnext', '\n$$\nx^2\n$$\n\nnext'],
    [
      'a display block behind zero-width space, BOM and tabs',
      'a\n\u200B\t\\[ y \\]\uFEFF \nb',
      'a\n\n$$\ny\n$$\n\nb',
    ],
    ['a display block in text with CRLF line ends', 'a\r\n\\[\r\nx\r\n\\]\r\nb', 'a\r\n\n$$\nx\n$$\n\nb'],
    ['citation marks', 'as shown \\[1\\] and \\[a\\].', 'as shown [1] and [a].'],
    ['a bracket text of 20 characters is plain', '见\\[一二三四五六七八九十一二三四五六七八九十\\]', '见[一二三四五六七八九十一二三四五六七八九十]'],
    ['a bracket text of 21 characters is math', '见\\[一二三四五六七八九十一二三四五六七八九十一\\]', '见$$一二三四五六七八九十一二三四五六七八九十一$$'],
    ['bracket math inside a sentence', 'so \\[x^2 + y^2\\] holds', 'so $$x^2 + y^2$$ holds'],
    ['a bracket text with a command is math', 'see \\[\\alpha\\] now', 'see $$\\alpha$$ now'],
    ['a half-open interval closed by a parenthesis', 'x in \\[0, 1) here \\(y\\)', 'x in [0, 1) here $y$'],
    ['a half-open interval opened by a parenthesis', 'x in (0, 1\\] and \\(y\\)', 'x in (0, 1] and $y$'],
    ['an escaped backslash before a parenthesis', 'path C:\\\\(x) and \\\\(y\\)', 'path C:\\\\(x) and \\\\(y\\)'],
    ['a text without openers', 'price $5 and \\) and ] [x](y) `\\[`', 'price $5 and \\) and ] [x](y) `\\[`'],
    ['the empty text', '', ''],
    ['a fenced block', '```\n\\(x\\)\n```\n\\(y\\)', '```\n\\(x\\)\n```\n$y$'],
    ['a tilde fence with indentation', '  ~~~tex\n  see \\[1\\]\n  ~~~\nsee \\[1\\]', '  ~~~tex\n  see \\[1\\]\n  ~~~\nsee [1]'],
    ['a fence that is never closed', 'a \\(x\\)\n```\n\\(y\\)\nmore \\(z\\)', 'a $x$\n```\n\\(y\\)\nmore \\(z\\)'],
    ['inline code', 'write `\\(x\\)` for \\(x\\)', 'write `\\(x\\)` for $x$'],
    ['inline code with double backticks', 'run ``a ` \\[1\\]`` and \\[1\\]', 'run ``a ` \\[1\\]`` and [1]'],
  ])('%s', (_, input, output) => {
    expect(normalizeMath(input)).toBe(output);
  });

  it('leaves a text with neither opener exactly as it is', () => {
    const text = 'a\r\n\\]\u200B $$x$$ ```\n';
    expect(normalizeMath(text)).toBe(text);
  });
});
