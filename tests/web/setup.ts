import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { removeFakeIpc } from './fakeIpc';

// Globals are off, so Testing Library cannot register its own clean-up.
afterEach(() => {
  cleanup();
  removeFakeIpc();
  history.replaceState(null, '', '/');
});

// A wait for a state fails when the state never comes, not when a loaded
// machine renders it late: Testing Library's own one-second budget would be a
// timing assertion. Below the test time-out, so the wait's message (the last
// failed check) is what a failure shows.
configure({ asyncUtilTimeout: 15000 });
