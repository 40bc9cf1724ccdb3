// How much of a long answer each pass of the preview shows, in characters of
// its Markdown text. One module, so the preview's passes can be tried at
// other sizes.

// About a screenful of source: rendered at once, the rest after the paint.
// A short answer is rendered whole: a second pass would only cost a frame.
export const FIRST_SCREEN_CHARS = 6000;
export const SHORT_ANSWER_CHARS = 12000;
// And at most this many blocks: headings, short lists and small tables are
// tall for their characters, so a screenful's characters of them (some 130)
// are many screenfuls, and parsing them before the first paint holds the
// page for 70 ms. Forty blocks of a line each still fill a tall screen.
export const FIRST_SCREEN_BLOCKS = 40;
// Each later pass: laying out a thousand list items holds the page for some
// 100 ms, so a pass takes about eight hundred; each pass also waits a frame,
// so a smaller share makes a long answer slower in full.
export const LATER_CHARS = 40000;
// A list longer than twice this is shown in parts of whole items, so no single
// pass has to parse and lay out thousands of items.
export const LIST_PART_CHARS = 4000;
// And at most this many blocks: each takes its own layout, so a pass of
// short blocks (headings, small lists and tables) at 40,000 characters,
// some 900 of them, would hold the page near 100 ms.
export const LATER_BLOCKS = 250;
// A new answer that replaces more shown blocks (a long list's items each
// count) than this takes the old ones down in parts, this many after each
// paint, out of sight: taking down thousands of blocks at once holds the page
// for a tenth of a second.
export const REMOVED_BLOCKS = 500;
