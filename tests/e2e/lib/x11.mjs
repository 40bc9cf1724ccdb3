// What a person sees and does on the X screen: windows, keys, clipboard,
// screenshots.
import { spawn } from 'node:child_process';
import { check, run } from './proc.mjs';
import { nextFrames } from './ipc.mjs';
import { waitFor } from './wait.mjs';

// Puts `text` on the clipboard. xclip stays behind as the selection's owner
// until someone else copies, as a person's editor would.
export function copyText(text, { selection = 'clipboard', target } = {}) {
  const args = ['-selection', selection, '-i'];
  if (target) args.push('-t', target);
  return new Promise((resolve, reject) => {
    const child = spawn('xclip', args, { stdio: ['pipe', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    child.on('error', reject);
    // The forked owner keeps xclip's stderr open: let go of it, or the test
    // process never ends.
    child.on('exit', (code) => {
      child.stderr.destroy();
      if (code === 0) resolve();
      else reject(new Error(`xclip exited ${code}: ${stderr}`));
    });
    child.stdin.on('error', reject);
    child.stdin.end(text);
  });
}

export async function readClipboard({ selection = 'clipboard', target } = {}) {
  const args = ['-selection', selection, '-o'];
  if (target) args.push('-t', target);
  return check('xclip', args);
}

// Presses keys on the focused window: `spec` is xdotool's, e.g. "ctrl+w" or
// "ctrl+shift+c Return".
export async function pressKeys(spec) {
  await check('xdotool', ['key', '--clearmodifiers', ...spec.split(/\s+/).filter(Boolean)]);
}

// Puts `text` into the focused text field in place of what it holds, as a
// person pasting it would. Typed keys can be lost (xdotool drops a character
// of CJK text now and then); a paste arrives whole or not at all, and what
// the field holds is read back (selected and copied) before this returns.
// Leaves the clipboard holding `text`.
export async function enterText(text, { what = 'the text in the field' } = {}) {
  await waitFor(async () => {
    await copyText(text);
    await pressKeys('ctrl+a ctrl+v');
    await copyText('');
    await pressKeys('ctrl+a ctrl+c');
    const held = await readClipboard().catch(() => '');
    if (held !== text) throw new Error(`the field holds ${JSON.stringify(held)}`);
    return true;
  }, { what });
  await copyText(text);
}

async function geometry(id) {
  const info = await check('xwininfo', ['-id', String(id)]);
  const field = (label) => {
    const match = info.match(new RegExp(`^\\s*${label}:\\s*(-?\\d+|\\S+)`, 'm'));
    return match ? match[1] : null;
  };
  const name = (await run('xdotool', ['getwindowname', String(id)])).stdout.replace(/\n$/, '');
  return {
    id: Number(id),
    name,
    x: Number(field('Absolute upper-left X')),
    y: Number(field('Absolute upper-left Y')),
    width: Number(field('Width')),
    height: Number(field('Height')),
    mapState: field('Map State'),
  };
}

// Top-level windows whose title is exactly `name` (and/or that belong to
// `pid`), with their geometry. Only mapped ones unless `all`.
export async function findWindows({ name, pid, all = false } = {}) {
  const args = ['search'];
  if (!all) args.push('--onlyvisible');
  if (pid !== undefined) args.push('--pid', String(pid));
  if (name !== undefined) args.push('--name', `^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
  else if (pid === undefined) args.push('--name', '.');
  const { stdout } = await run('xdotool', args);
  const ids = stdout.split('\n').filter(Boolean);
  const windows = await Promise.all(ids.map(geometry));
  return windows.filter((w) => (name === undefined || w.name === name) && (all || w.mapState === 'IsViewable'));
}

export async function focusedWindow() {
  const { stdout } = await run('xdotool', ['getwindowfocus', '-f']);
  return Number(stdout.trim());
}

export async function focusWindow(id) {
  await check('xdotool', ['windowfocus', '--sync', String(id)], { timeout: 5000 });
}

// Screenshot of the whole screen after the page has painted two frames.
export async function screenshot(driver, file) {
  if (driver) await nextFrames(driver);
  await check('import', ['-window', 'root', file]);
  return file;
}
