import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { removeFakeIpc } from './fakeIpc';

// Globals are off, so Testing Library cannot register its own clean-up.
afterEach(() => {
  cleanup();
  removeFakeIpc();
  history.replaceState(null, '', '/');
});
