export function buildOfficialAccountHtml(preview: Element): string {
  return preview.innerHTML;
}

export async function copyForOfficialAccount(html: string): Promise<void> {
  await navigator.clipboard.write([new ClipboardItem({ 'text/html': new Blob([html], { type: 'text/html' }) })]);
}
