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
  {
    // A feature uses another feature only through its index.
    files: ['web/src/*/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: '^(\\.\\./)+(account|api|app|clipboard|conversion|frame|lib|platform|reminder|session|settings|tracking|workspace)/.',
              message: "Import another feature from its index ('../settings'), never from its inner files.",
            },
          ],
        },
      ],
    },
  },
  {
    files: ['**/*.{js,mjs}'],
    languageOptions: { globals: globals.node },
  },
);
