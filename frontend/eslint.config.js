// The page's lint rules: the recommended JavaScript and TypeScript checks; no
// module may import back into a module that imports it; and the document
// state is changed by the document session alone.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import globals from 'globals';
import { importX } from 'eslint-plugin-import-x';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  importX.flatConfigs.typescript,
  {
    settings: {
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: 'tsconfig.json' })],
    },
    rules: {
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      // Parameters a stand-in must declare but does not read are named with a leading "_".
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['src/**/*.ts'],
    ignores: ['src/document/session.ts', 'src/document/accept-rules.ts'],
    rules: {
      'no-restricted-syntax': [
        'error',
        {
          // Edit mode is the editor's own; every other field is document state.
          selector: "AssignmentExpression > MemberExpression.left[object.name='state'][property.name!='editing']",
          message: 'The document state changes only through the functions of document/session.ts.',
        },
        {
          selector: "UpdateExpression > MemberExpression.argument[object.name='state']",
          message: 'The document state changes only through the functions of document/session.ts.',
        },
      ],
    },
  },
  {
    files: ['tests/browser/fake-runtime.js'],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['**/*.mjs', '*.js'],
    languageOptions: { globals: globals.node },
  },
);
