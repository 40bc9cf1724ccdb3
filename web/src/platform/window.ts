import { nativeBridge } from './bridge';

/** The label of the window this page runs in ("convert-panel", "float-notify"), or null outside the shell. */
export function currentWindowLabel(): string | null {
  return nativeBridge()?.label ?? null;
}
