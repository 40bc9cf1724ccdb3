import { useCallback, useEffect, useMemo, useRef } from 'react';
import { availableMonitors, getCurrentWindow, invoke, useNativeEvent, type PhysicalPosition } from '../platform';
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
  // The scale the latest place was read at, saved with each move.
  const scale = useRef<number | null>(null);
  // Ends the drag that waits for its end (see startDrag).
  const endDrag = useRef<(() => void) | null>(null);

  const save = useCallback((position: PhysicalPosition) => {
    const { x, y } = position;
    writeSavedPosition(scale.current === null ? { x, y } : { x, y, scaleFactor: scale.current });
  }, []);

  const record = useCallback(async () => {
    const [position, scaleFactor] = await Promise.all([win.outerPosition(), win.scaleFactor()]);
    scale.current = scaleFactor;
    save(position);
  }, [win, save]);

  useEffect(() => {
    win.scaleFactor().then((value) => {
      scale.current ??= value;
    }, ignore);
  }, [win]);

  // Where a drag ends is told only by the moves: each one while the user has
  // placed the window is the place to keep.
  useNativeEvent('window-moved', (position) => {
    if (!positioned.current && !dragging.current) return;
    positioned.current = true;
    save(position);
  });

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
    await win.hide().catch(ignore);
  }, [setExpanded, win]);

  /**
   * A drag by the card; resolves when the platform's drag request returns.
   * Here that is as the drag begins: the window system then holds the
   * pointer until the button is released, so the first pointer event the
   * card hears afterwards (`pointerSeen`) is the drag's end, and the place
   * is kept inside the work area from there.
   */
  const startDrag = useCallback(async () => {
    dragging.current = true;
    positioned.current = true;
    try {
      await win.startDragging();
    } catch {
      dragging.current = false;
      return;
    }
    void new Promise<void>((resolve) => (endDrag.current = resolve))
      .then(async () => {
        const position = await win.outerPosition();
        await invoke('restore_float_notify_position', { x: position.x, y: position.y });
        await record();
      })
      .catch(ignore)
      .finally(() => {
        dragging.current = false;
      });
  }, [win, record]);

  const pointerSeen = useCallback(() => {
    const end = endDrag.current;
    endDrag.current = null;
    end?.();
  }, []);

  return useMemo(
    () => ({ setExpanded, toResultSize, hide, startDrag, pointerSeen }),
    [setExpanded, toResultSize, hide, startDrag, pointerSeen],
  );
}
