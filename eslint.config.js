// Lint for the page code and its tests (npm run lint; make test runs it).
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// Only web/src/platform/ may touch the bridge global the native side injects.
const bridgeGlobal = ['window', 'globalThis', 'self'].map((object) => ({
  object,
  property: '__NORVU_IPC__',
  message: 'The native bridge is reached only through web/src/platform/ (invoke, listen, emit...).',
}));

// What every feature may use: the native side, the server, the session, usage events, small helpers.
const services = ['api', 'lib', 'platform', 'session', 'tracking'];

// One lint block per page folder: another folder only through its index
// ('../settings', never '../settings/useSettings'), and only the folders it
// may import.
function pageFolderRules(mayImport) {
  const folders = Object.keys(mayImport);
  return folders.map((folder) => {
    const forbidden = folders.filter((other) => other !== folder && !mayImport[folder].includes(other));
    const patterns = [
      {
        regex: `^(\\.\\./)+(${folders.join('|')})/.`,
        message: "Import another feature from its index ('../settings'), never from its inner files.",
      },
    ];
    if (forbidden.length > 0) {
      patterns.push({
        regex: `^(\\.\\./)+(${forbidden.join('|')})(/|$)`,
        message: `${folder}/ may import only ${mayImport[folder].join(', ') || 'nothing of ours'} (eslint.config.js lists who may import what).`,
      });
    }
    return {
      files: [`web/src/${folder}/**/*.{ts,tsx}`],
      rules: { 'no-restricted-imports': ['error', { patterns }] },
    };
  });
}

export default tseslint.config(
  { ignores: ['dist/**', 'build/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  // The rules of hooks and their dependency lists; the compiler-oriented
  // rules of the plugin's preset would forbid the latest-value ref idiom the
  // hooks here rely on.
  {
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    files: ['web/**/*.{ts,tsx}', 'tests/web/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['web/src/**/*.{ts,tsx}'],
    ignores: ['web/src/platform/**'],
    rules: {
      'no-restricted-properties': ['error', ...bridgeGlobal],
    },
  },
  // The page's folders and the ones each may import, lowest first; a folder
  // never imports one above it, so no cycle can form. frame/ is the UI kit and
  // imports no feature; app/ assembles the program and may import them all.
  ...pageFolderRules({
    platform: [],
    lib: [],
    api: ['lib', 'platform'],
    tracking: ['api', 'lib', 'platform'],
    session: ['api', 'lib', 'platform', 'tracking'],
    frame: ['lib', 'platform'],
    settings: [...services, 'frame'],
    conversion: [...services, 'settings'],
    clipboard: [...services, 'conversion'],
    account: [...services, 'frame', 'conversion'],
    reminder: [...services, 'frame', 'settings', 'clipboard', 'conversion'],
    workspace: [...services, 'frame', 'settings', 'clipboard', 'conversion'],
    app: ['account', 'frame', 'reminder', 'settings', 'workspace', ...services, 'clipboard', 'conversion'],
  }),
  {
    files: ['**/*.{js,mjs}'],
    languageOptions: { globals: globals.node },
  },
);
