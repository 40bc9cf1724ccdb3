import { useCallback, useEffect, useMemo, useRef } from 'react';
import { availableMonitors, getCurrentWindow, invoke } from '../platform';
import { isUsableOn, readSavedPosition, writeSavedPosition } from './savedPosition';

/** Logical size of the window while it shows a saved file. */
export const RESULT_WIDTH = 420;
export const RESULT_HEIGHT = 136;

const ignore = () => {};

/**
 * The reminder's own window: its sizes through the native geometry commands,
 * the remembered place, dragging and hiding. Every failure is dropped; the
 * view goes on with the window as it is.
 */
export function useFloatWindow() {
  const win = useMemo(() => getCurrentWindow(), []);
  // Once the user has placed the window (or a saved place was restored), every
  // size request keeps it where it is instead of sending it to the corner.
  const positioned = useRef(false);
  const dragging = useRef(false);
  // Size requests wait for the restore at load, so a corner placement cannot land after it.
  const restored = useRef<Promise<void>>(Promise.resolve());

  const record = useCallback(async () => {
    const [position, scaleFactor] = await Promise.all([win.outerPosition(), win.scaleFactor()]);
    writeSavedPosition({ x: position.x, y: position.y, scaleFactor });
  }, [win]);

  useEffect(() => {
    const saved = readSavedPosition();
    if (!saved) return;
    restored.current = (async () => {
      const [monitors, scaleFactor] = await Promise.all([availableMonitors(), win.scaleFactor()]);
      if (!isUsableOn(saved, monitors, scaleFactor)) return;
      positioned.current = true;
      await invoke('restore_float_notify_position', { x: Math.round(saved.x), y: Math.round(saved.y) });
      // The native side may have pulled it inside the work area: keep that place.
      await record();
    })().catch(ignore);
  }, [win, record]);

  const setExpanded = useCallback(async (expanded: boolean) => {
    await restored.current;
    try {
      await invoke('set_float_notify_expanded', { expanded, preservePosition: positioned.current });
    } catch {
      // The window keeps its old size.
    }
  }, []);

  /** The saved-file layout: the expanded width, a lower card, the bottom edge kept. */
  const toResultSize = useCallback(async () => {
    await setExpanded(true);
    try {
      const [size, position, scaleFactor] = await Promise.all([win.outerSize(), win.outerPosition(), win.scaleFactor()]);
      const target = Math.round(RESULT_HEIGHT * scaleFactor);
      if (size.height === target) return;
      await win.setSize({ width: RESULT_WIDTH, height: RESULT_HEIGHT });
      await win.setPosition({ x: position.x, y: position.y + size.height - target });
    } catch {
      // Left at the expanded size.
    }
  }, [setExpanded, win]);

  const hide = useCallback(async () => {
    await setExpanded(false);
    // A drag may have ended after its request returned: remember where it ended.
    if (positioned.current) await record().catch(ignore);
    await win.hide().catch(ignore);
  }, [setExpanded, record, win]);

  /** A drag by the card; resolves when the platform's drag request returns. */
  const startDrag = useCallback(async () => {
    dragging.current = true;
    positioned.current = true;
    try {
      await win.startDragging();
      const position = await win.outerPosition();
      await invoke('restore_float_notify_position', { x: position.x, y: position.y });
      await record();
    } catch {
      // The saved place stays as it was.
    } finally {
      dragging.current = false;
    }
  }, [win, record]);

  return useMemo(() => ({ setExpanded, toResultSize, hide, startDrag }), [setExpanded, toResultSize, hide, startDrag]);
}
