// The tray icon as the desktop's status-notifier watcher sees it, and its
// menu driven over dbusmenu as a tray host would.
import { check } from './proc.mjs';
import { waitFor } from './wait.mjs';

function gdbus(...args) {
  return check('gdbus', ['call', '--session', ...args]);
}

export async function trayItems() {
  const out = await gdbus(
    '--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher',
    '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems',
  );
  return [...out.matchAll(/'([^']+)'/g)].map((m) => m[1]);
}

// Clicks the tray menu entry labelled `label` on the one registered icon.
export async function clickTrayMenu(label) {
  const [item] = await waitFor(async () => {
    const items = await trayItems();
    return items.length ? items : null;
  }, { what: 'a registered tray item' });
  const name = item.split('/')[0];
  const menuPath = (await gdbus('--dest', name, '--object-path', '/StatusNotifierItem',
    '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Menu')).match(/'([^']+)'/)[1];
  const layout = await gdbus('--dest', name, '--object-path', menuPath,
    '--method', 'com.canonical.dbusmenu.GetLayout', '0', 'int32 -1', '@as []');
  const entry = layout.match(new RegExp(`\\((\\d+), \\{[^}]*'label': <'${label}'>`));
  if (!entry) throw new Error(`no tray menu entry ${label} in ${layout}`);
  // The program may be gone before it answers (a quit entry).
  await gdbus('--dest', name, '--object-path', menuPath, '--method', 'com.canonical.dbusmenu.Event',
    entry[1], 'clicked', '<0>', '0').catch(() => {});
}
