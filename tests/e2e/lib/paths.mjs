// Where the suite finds the program under test and puts what it leaves behind.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(fileURLToPath(new URL('../../..', import.meta.url)));

// The test build (automation on). NORVU_BINARY points the suite elsewhere.
export const binaryPath = path.resolve(
  process.env.NORVU_BINARY ?? path.join(repoRoot, 'build', 'test', 'NV畅格'),
);

// Logs and screenshots, one folder per test.
export const artifactsRoot = path.join(repoRoot, 'build', 'e2e');

export function slug(text) {
  return String(text)
    .normalize('NFKC')
    .replace(/[^\p{L}\p{N}._-]+/gu, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 80) || 'test';
}
