import { describe, expect, it } from 'vitest';
// @ts-expect-error: a plain JavaScript module of the build tools, without type declarations
import { circles, forbiddenImports, readImports } from './importGraph.mjs';

type Edge = { from: string; to: string };
const edge = (from: string, to: string): Edge => ({ from, to });

describe('the page keeps its layers', () => {
  it('has no circle among the modules of web/, tests included', () => {
    expect(circles(readImports({ tests: true }))).toEqual([]);
  });

  it('has no import against the layers among the modules the program runs', () => {
    expect(forbiddenImports(readImports())).toEqual([]);
  });
});

describe('the check itself', () => {
  it('finds circles of any length and leaves chains alone', () => {
    const graph = [
      edge('web/a/x.ts', 'web/a/y.ts'), edge('web/a/y.ts', 'web/a/x.ts'),
      edge('web/b/p.ts', 'web/b/q.ts'), edge('web/b/q.ts', 'web/b/r.ts'), edge('web/b/r.ts', 'web/b/p.ts'),
      edge('web/c/s.ts', 'web/c/t.ts'),
    ];
    expect(circles(graph)).toEqual([['web/a/x.ts', 'web/a/y.ts'], ['web/b/p.ts', 'web/b/q.ts', 'web/b/r.ts']]);
  });

  it.each([
    ['the model into a subsystem', 'web/document/store.ts', 'web/collab/connection.ts', true],
    ['the model into the bridge', 'web/document/store.ts', 'web/bridge/types.ts', false],
    ['the bridge into the model', 'web/bridge/index.ts', 'web/document/records.ts', true],
    ['a subsystem into the shell', 'web/files/projectFiles.ts', 'web/shell/App.tsx', true],
    ['a subsystem into the composition', 'web/canvas/Scene.tsx', 'web/app/documentStore.ts', true],
    ['a subsystem into another', 'web/scripts/interpreter.ts', 'web/formulas/pass.ts', false],
    ['the composition into a subsystem', 'web/app/documentStore.ts', 'web/mindful/operations.ts', false],
    ['the shell into the composition', 'web/shell/App.tsx', 'web/app/documentStore.ts', false],
    ['the entry into the shell', 'web/main.tsx', 'web/shell/bootstrap.tsx', false],
  ])('%s is refused: %s', (_name, from, to, refused) => {
    expect(forbiddenImports([edge(from as string, to as string)]).length > 0).toBe(refused);
  });
});
