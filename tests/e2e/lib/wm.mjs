// A window manager and a bottom taskbar on the suite's X screen, and what
// they tell about windows (active window, stacking, window state).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { check, run, terminate } from './proc.mjs';
import { waitFor } from './wait.mjs';

// Openbox's defaults, from a configuration of its own (the user's is not read).
const openboxRc = '<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc"></openbox_config>\n';

function managerCommand(name, logDir) {
  if (name === 'metacity') return ['metacity', '--replace', '--sm-disable'];
  const rc = path.join(logDir, 'openbox-rc.xml');
  fs.writeFileSync(rc, openboxRc);
  return ['openbox', '--replace', '--sm-disable', '--config-file', rc];
}

// A plain taskbar of task buttons that look the same whether a task is
// active, urgent or not, so the strip changes only when a button comes or
// goes.
const tint2rc = `
rounded = 0
border_width = 0
background_color = #1e1e1e 100
border_color = #000000 0

rounded = 2
border_width = 1
background_color = #3a3a3a 100
border_color = #8a8a8a 100

panel_items = T
panel_position = bottom center horizontal
panel_size = 100% 32
panel_margin = 0 0
panel_padding = 4 2 4
panel_background_id = 1
panel_layer = top
panel_dock = 0
strut_policy = follow_size
wm_menu = 0
mouse_effects = 0
taskbar_mode = single_desktop
taskbar_padding = 0 0 4
taskbar_background_id = 0
taskbar_active_background_id = 0
task_text = 1
task_icon = 1
task_centered = 0
task_maximum_size = 220 26
task_padding = 4 2 4
task_font = Noto Sans CJK SC 10
task_font_color = #ffffff 100
task_active_font_color = #ffffff 100
task_urgent_font_color = #ffffff 100
task_iconified_font_color = #ffffff 100
task_background_id = 2
task_active_background_id = 2
task_urgent_background_id = 2
task_iconified_background_id = 2
urgent_nb_of_blink = 0
task_tooltip = 0
tooltip = 0
`;

export const taskbarHeight = 32;

function spawnLogged(argv, log) {
  const fd = fs.openSync(log, 'a');
  const child = spawn(argv[0], argv.slice(1), { stdio: ['ignore', fd, fd] });
  fs.closeSync(fd);
  return child;
}

export async function rootProperty(name) {
  return check('xprop', ['-root', name]);
}

// The windows a property lists, as numbers: "... window id # 0x1, 0x2".
function windowIds(text) {
  return [...text.matchAll(/0x[0-9a-f]+/gi)].map((m) => Number.parseInt(m[0], 16));
}

export async function activeWindow() {
  return windowIds(await rootProperty('_NET_ACTIVE_WINDOW'))[0] ?? 0;
}

// Managed windows, bottom-most first.
export async function stacking() {
  return windowIds(await rootProperty('_NET_CLIENT_LIST_STACKING'));
}

export async function windowProperties(id, ...names) {
  return check('xprop', ['-id', String(id), ...names]);
}

export async function isAbove(upper, lower) {
  const order = await stacking();
  const a = order.indexOf(upper);
  const b = order.indexOf(lower);
  return a >= 0 && b >= 0 && a > b;
}

// The time of the user's last key or click in `id`, as its GTK records it
// for the window manager: on the window itself or on the one that
// _NET_WM_USER_TIME_WINDOW names, whichever is later (which one GTK writes
// depends on the manager).
export async function userTime(id) {
  const holders = [id, ...windowIds(await windowProperties(id, '_NET_WM_USER_TIME_WINDOW'))];
  let latest = null;
  for (const holder of holders) {
    const match = (await run('xprop', ['-id', String(holder), '_NET_WM_USER_TIME'])).stdout.match(/=\s*(\d+)/);
    if (match) latest = Math.max(latest ?? 0, Number(match[1]));
  }
  if (latest === null) throw new Error(`no user time on ${id}`);
  return latest;
}

// Starts `name` (metacity or openbox) and tint2 at the bottom; stop() ends
// both and leaves the screen without a window manager, as the rest of the
// suite expects it.
export async function startDesktop(name, logDir) {
  const children = [];
  const stop = async () => {
    await terminate(children.filter((c) => c.exitCode === null).map((c) => c.pid));
    // What the manager announced on the root outlives it: a later test would
    // take the screen for managed, with the taskbar's strut in its work area.
    for (const prop of ['_NET_SUPPORTING_WM_CHECK', '_NET_SUPPORTED', '_NET_WORKAREA']) {
      await run('xprop', ['-root', '-remove', prop]);
    }
  };
  try {
    children.push(spawnLogged(managerCommand(name, logDir), path.join(logDir, `${name}.log`)));
    // The check window of an earlier manager may still be named on the root.
    await waitFor(async () => {
      const holder = windowIds(await rootProperty('_NET_SUPPORTING_WM_CHECK'))[0];
      if (!holder) return null;
      const named = (await run('xprop', ['-id', String(holder), '_NET_WM_NAME'])).stdout;
      return named.toLowerCase().includes(name);
    }, { what: `${name} to manage the screen` });
    const rc = path.join(logDir, 'tint2rc');
    fs.writeFileSync(rc, tint2rc);
    children.push(spawnLogged(['tint2', '-c', rc], path.join(logDir, 'tint2.log')));
    await waitFor(async () => (await run('xdotool', ['search', '--onlyvisible', '--class', 'tint2'])).stdout.trim(), {
      what: 'tint2 on the screen',
    });
    return { stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
