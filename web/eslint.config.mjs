// ESLint for the page's script (ES modules for the browser, bundled into app.js), its service
// worker, the core loader's own part, and the Node.js tests, benchmarks and tools around it.
import js from '@eslint/js';
import globals from 'globals';

export default [
  {ignores: ['node_modules/', 'bench/lighthouse/']},
  js.configs.recommended,
  {
    rules: {
      'eqeqeq': 'error',
      'no-var': 'error',
      'prefer-const': 'error',
      'no-unused-vars': ['error', {caughtErrors: 'none'}],
    },
  },
  {
    files: ['page/src/**/*.js'],
    languageOptions: {
      sourceType: 'module',
      globals: {...globals.browser, createTarvelCore: 'readonly'},
    },
  },
  {
    files: ['page/sw.js'],
    languageOptions: {sourceType: 'script', globals: globals.serviceworker},
  },
  {
    // Emscripten pastes this into the core's loader, whose names it uses.
    files: ['core/core_pre.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {...globals.browser, Module: 'readonly', readyPromiseReject: 'readonly',
        tryParseAsDataURI: 'readonly', wasmBinaryFile: 'readonly'},
    },
    rules: {'no-var': 'off'},
  },
  {
    files: ['tests/**/*.js', 'bench/**/*.js', 'tools/**/*.js'],
    // They hand functions to the browser to run there, so its names are known too.
    languageOptions: {sourceType: 'commonjs', globals: {...globals.node, ...globals.browser}},
  },
];
