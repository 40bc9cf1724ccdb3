import { describe, expect, it } from 'vitest';
import cases from '../../fixtures/detection-cases.json';
import { extractShareLink, linkPlatformName, looksLikeMarkdown, tableCells } from '../../../web/src/clipboard/detection';
import { findPlatformByHost } from '../../../web/src/clipboard/sharePlatforms';

// The page's own expectation of a shared case.
function pageExpect<T>(row: { expect?: T; page?: T }): T {
  return ('page' in row ? row.page : row.expect) as T;
}

describe('shared detection cases', () => {
  it('run with hosts that the built-in table holds', () => {
    for (const host of cases.hosts) expect(findPlatformByHost(host)?.host).toBe(host);
  });

  it.each(cases.shareLink)('share link: $name', (row) => {
    expect(extractShareLink(row.text)).toBe(pageExpect<string | null>(row));
  });

  it.each(cases.markdown)('markdown: $name', (row) => {
    expect(looksLikeMarkdown(row.text)).toBe(pageExpect<boolean>(row));
  });

  it.each(cases.tableRow)('table row: $name', (row) => {
    expect(tableCells(row.line)).toEqual(pageExpect<string[] | null>(row));
  });
});

describe('share links of the page', () => {
  it.each([
    ['a host with a port matches by its name', 'https://chatglm.cn:8443/s/1', 'https://chatglm.cn:8443/s/1'],
    ['every built-in host is found', '复制：https://www.workbuddy.cn/share/1，', 'https://www.workbuddy.cn/share/1'],
    ['an empty authority is no link', 'https:///chatglm.cn', null],
    ['a bad port is no link', 'https://chatglm.cn:99999/s', null],
  ])('%s', (_name, text, link) => {
    expect(extractShareLink(text)).toBe(link);
  });

  it('stays linear on a long text of glued schemes', () => {
    const text = 'https://'.repeat(200_000) + 'chatglm.cn!!!';
    expect(extractShareLink(text)).toBe('https://chatglm.cn');
    const glued = 'https://x'.repeat(100_000) + ' https://www.kimi.com/s/1';
    expect(extractShareLink(glued)).toBe('https://www.kimi.com/s/1');
  });

  it.each([
    ['https://www.doubao.com/thread/1 看看', '豆包'],
    ['https://example.com/x', 'AI'],
    ['没有链接', 'AI'],
  ])('names the platform of %s', (text, name) => {
    expect(linkPlatformName(text)).toBe(name);
  });
});

describe('tables of the page', () => {
  // Rules, bars and hyphens before the table that make none, so the table is
  // found only after everything before it was ruled out.
  const noise = '| a | b |\n\n| --- | --- |\n---\n| x |\n|---|---|\n'.repeat(20_000);
  it.each([
    ['a table at the end of a long text', noise + '| a | b |\r\n| --- | --- |', true],
    ['a long text whose only delimiter row is its first line', '| --- | --- |\n' + 'a | b\n'.repeat(50_000), false],
    ['a long text without a table', noise, false],
    ['a delimiter row under a blank line ending in CR', '| a | b |\n\r\n| --- | --- |', false],
    ['a head row after a CR-only line', '\r\n| a | b |\r\n| --- | --- |', true],
    ['a delimiter row with two runs of hyphens', 'x\n| a | b |\n| --- | --- | ---- |\n| a | b | c |\n|---|---|---|', true],
  ])('%s', (_name, text, found) => {
    expect(looksLikeMarkdown(text)).toBe(found);
  });
});
