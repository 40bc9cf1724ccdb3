import { beforeAll } from 'vitest';
import { loadLibrary } from '../../web/src/workspace/preview/markupLibraries';

/**
 * For tests of what the preview draws: the typesetter and the highlighter are
 * loaded before the first render, as the page has them before it draws a
 * formula or a code block (their loading is tested in markupLibraries.test.tsx).
 */
export function withMarkupLibraries(): void {
  beforeAll(() => Promise.all([loadLibrary('math'), loadLibrary('code')]));
}
