import { lazy, type ComponentType } from 'react';
import { listen } from '../platform';
import type { MarkdownPreviewProps } from './preview';

// The longest the preview's first load waits for the reminder's first card.
export const REMINDER_FIRST_MS = 1500;

let reminderCard: Promise<void> | null = null;
let loadAsked = false;

/**
 * A text answer has just been detected and the reminder will show it. The
 * first one of a run also builds the reminder's window, whose page loads in
 * this page's web process, and the preview's chunk is the heaviest script
 * this page loads: parsed meanwhile, it holds the reminder's card back by
 * most of a second. So a first load asked for from now on waits for that card
 * (or REMINDER_FIRST_MS). Once the preview's load was asked for, nothing waits.
 */
export function letReminderGoFirst(): void {
  if (loadAsked || reminderCard) return;
  reminderCard = new Promise((resolve) => {
    let stop: (() => void) | null = null;
    let over = false;
    const done = () => {
      if (over) return;
      over = true;
      clearTimeout(timer);
      stop?.();
      resolve();
    };
    const timer = setTimeout(done, REMINDER_FIRST_MS);
    listen('float-notify-shown', done).then(
      (unlisten) => {
        if (over) unlisten();
        else stop = unlisten;
      },
      done,
    );
  });
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// The chunk's code, the parser's first run and the first render each in a
// task of its own, so no one of them holds the page for long.
async function warmedUp(preview: typeof import('./preview')) {
  await nextTask();
  preview.warmUpParser();
  await nextTask();
  return preview;
}

// The preview's renderer (Markdown, math typesetting, code highlighting and
// their styles) is a chunk of its own, fetched when an answer is first shown.
// A chunk that cannot be loaded leaves the preview empty.
const load = () => {
  loadAsked = true;
  return (reminderCard ?? Promise.resolve()).then(() => import('./preview')).then(warmedUp);
};

export const MarkdownPreview = lazy<ComponentType<MarkdownPreviewProps>>(() =>
  load().then(
    (m) => ({ default: m.MarkdownPreview }),
    () => ({ default: () => null }),
  ),
);
