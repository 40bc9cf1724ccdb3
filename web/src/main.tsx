import { StrictMode, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import { installLinkHandler } from './platform';
import './frame/theme.css';

// Links with a target go to the browser, never into the window.
installLinkHandler();

// Each window parses only its own view's code: the reminder's page never
// loads the main panel's. Every other hash goes to App, which routes it
// (and shows nothing for an unknown one).
const view: Promise<{ App: ComponentType }> =
  window.location.hash === '#/float-notify' ? import('./app/ReminderApp') : import('./app/App');

view.then(
  ({ App }) =>
    createRoot(document.getElementById('root')!).render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  // A view whose code cannot be loaded leaves its window empty.
  () => {},
);
