// The code languages the reader highlights. Each grammar is a module of its
// own, loaded the first time a document needs it; the highlighter's core comes
// with the first grammar.

import type { HLJSApi, LanguageFn } from 'highlight.js';

type GrammarModule = Promise<{ default: LanguageFn }>;

export const grammarLoaders: Readonly<Record<string, () => GrammarModule>> = {
  javascript: () => import('highlight.js/lib/languages/javascript'),
  typescript: () => import('highlight.js/lib/languages/typescript'),
  json: () => import('highlight.js/lib/languages/json'),
  bash: () => import('highlight.js/lib/languages/bash'),
  python: () => import('highlight.js/lib/languages/python'),
  go: () => import('highlight.js/lib/languages/go'),
  css: () => import('highlight.js/lib/languages/css'),
  xml: () => import('highlight.js/lib/languages/xml'),
  markdown: () => import('highlight.js/lib/languages/markdown'),
  rust: () => import('highlight.js/lib/languages/rust'),
  http: () => import('highlight.js/lib/languages/http'),
  httprequest: () => import('highlight.js/lib/languages/http'),
  yaml: () => import('highlight.js/lib/languages/yaml'),
  java: () => import('highlight.js/lib/languages/java'),
  c: () => import('highlight.js/lib/languages/c'),
  cpp: () => import('highlight.js/lib/languages/cpp'),
  csharp: () => import('highlight.js/lib/languages/csharp'),
  dockerfile: () => import('highlight.js/lib/languages/dockerfile'),
  powershell: () => import('highlight.js/lib/languages/powershell'),
  diff: () => import('highlight.js/lib/languages/diff'),
  toml: () => import('highlight.js/lib/languages/ini'),
  kotlin: () => import('highlight.js/lib/languages/kotlin'),
  swift: () => import('highlight.js/lib/languages/swift'),
  php: () => import('highlight.js/lib/languages/php'),
  ruby: () => import('highlight.js/lib/languages/ruby'),
  sql: () => import('highlight.js/lib/languages/sql'),
};

export const languageAliases: Readonly<Record<string, string>> = {
  js: 'javascript',
  jsx: 'javascript',
  ts: 'typescript',
  tsx: 'typescript',
  sh: 'bash',
  shell: 'bash',
  zsh: 'bash',
  py: 'python',
  md: 'markdown',
  rs: 'rust',
  golang: 'go',
  yml: 'yaml',
  cs: 'csharp',
  'c#': 'csharp',
  'c++': 'cpp',
  cc: 'cpp',
  docker: 'dockerfile',
  ps1: 'powershell',
  pwsh: 'powershell',
  kt: 'kotlin',
  rb: 'ruby',
  ini: 'toml',
  html: 'xml',
  svg: 'xml',
};

/** The grammar name for a code block's language. */
export function grammarName(language: string): string {
  return Object.hasOwn(languageAliases, language) ? languageAliases[language] : language;
}

export function hasGrammar(name: string): boolean {
  return Object.hasOwn(grammarLoaders, name);
}

let core: Promise<HLJSApi> | null = null;
const registered = new Set<string>();

function loadCore(): Promise<HLJSApi> {
  core ??= import('highlight.js/lib/core').then((module) => module.default);
  return core;
}

/** Loads the highlighter with the grammar; failures reject. */
export async function loadHighlighter(name: string): Promise<{ highlighter: HLJSApi; grammar: LanguageFn }> {
  const [highlighter, grammar] = await Promise.all([loadCore(), grammarLoaders[name]()]);
  return { highlighter, grammar: grammar.default };
}

/** Registers a grammar under its name, once per page. */
export function registerGrammar(highlighter: HLJSApi, name: string, grammar: LanguageFn): void {
  if (registered.has(name)) return;
  highlighter.registerLanguage(name, grammar);
  registered.add(name);
}
