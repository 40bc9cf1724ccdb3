import { lazy, type ComponentType } from 'react';

// The overlay is needed only once it is opened: its code and styles are a
// chunk of their own, fetched on the first opening. A chunk that cannot be
// loaded leaves the overlay empty.
const load = () => import('./SettingsOverlay');

export const SettingsOverlay = lazy<ComponentType>(() =>
  load().then(
    (m) => ({ default: m.SettingsOverlay }),
    () => ({ default: () => null }),
  ),
);
