// Read once at load: each window keeps the view it was loaded with.
const hashAtLoad = typeof window === 'undefined' ? '' : window.location.hash;

/** Whether this page was loaded as the main panel. */
export function isMainPanelPage(): boolean {
  return hashAtLoad === '#/convert-panel';
}
