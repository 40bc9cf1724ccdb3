import { describe, expect, it } from 'vitest';
import { displayWidth, shortenDirectory, shortenFileName } from '../../../web/src/lib';

describe('displayWidth', () => {
  it.each([
    ['', 0],
    ['abc', 3],
    ['文档', 4],
    ['…', 1],
    ['ｶ', 1], // half-width katakana lies outside the wide ranges
    ['Ａ', 2], // full-width Latin
    ['😀', 1], // above U+FFFF
    ['한글', 4],
  ])('%j is %i units', (text, width) => expect(displayWidth(text)).toBe(width));
});

describe('shortenFileName', () => {
  const cjkStem = '报'.repeat(28); // 56 units + ".docx" = 61
  it.each([
    ['fits', 'report.docx', 46, 'report.docx'],
    ['empty', '', 46, ''],
    ['CJK stem cut in the middle, extension kept', `${cjkStem}.docx`, 46, `${'报'.repeat(10)}…${'报'.repeat(10)}.docx`],
    [
      'an 11-letter extension is no extension',
      `${'a'.repeat(44)}.${'b'.repeat(11)}`,
      46,
      `${'a'.repeat(23)}…${'a'.repeat(10)}.${'b'.repeat(11)}`,
    ],
    ['a leading dot is not an extension', `.${'x'.repeat(50)}`, 10, `.xxxx…xxxx`],
    ['no room beside the extension', 'abcdefgh.docx', 8, '…gh.docx'],
  ])('%s', (_, name, max, expected) => {
    const out = shortenFileName(name, max);
    expect(out).toBe(expected);
    expect(displayWidth(out)).toBeLessThanOrEqual(max);
  });
});

describe('shortenDirectory', () => {
  it.each([
    ['/Users/u/Downloads', '/Users/u', '~/Downloads'],
    ['/Users/u/Documents/Work/2024/Q3 reports', '/Users/u', '…/2024/Q3 reports'],
    ['/Volumes/Data/exports', '/Users/u', '/Volumes/Data/exports'],
    ['/Users/u/文档/项目资料/二〇二四年第三季度报告', '/Users/u', '…/二〇二四…季度报告'],
    ['/Users/u', '/Users/u/', '~'],
    ['/Users/uv/Downloads/a-very-long-folder-name', '/Users/u', '…/a-very-lo…lder-name'],
    ['C:\\Users\\u\\Downloads\\sub\\deeper\\folder', 'C:\\Users\\u', '…\\deeper\\folder'],
    ['', '/Users/u', ''],
  ])('%s', (path, home, expected) => expect(shortenDirectory(path, home)).toBe(expected));
});
