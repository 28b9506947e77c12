// @vitest-environment jsdom
// The presentation page takes mirrored states and never opens a project of its own: a new generation
// there starts no interval timer and runs no load action.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, test, vi } from 'vitest';

vi.mock('../bridge/flags', () => ({ isPresentationView: true, isWebBuild: false }));
vi.mock('../formulas/formulaStore', () => ({ startFormulaPass: () => () => undefined }));

import { documentStore } from '../document/store';
import { createNode } from '../document/tree';
import { App } from './App';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => vi.useRealTimers());

test('no interval timers and no load actions on the presentation page', () => {
  vi.useFakeTimers();
  const host = document.createElement('div');
  const root = createRoot(host);
  act(() => root.render(<App />));
  const script = [{ increment: 'vars.n' }];
  documentStore.setState({
    root: createNode('Mirrored', {
      id: 'root',
      actions: [
        { id: 'tick0001', name: 'tick', enabled: true, trigger: { type: 'onInterval', interval: 100 }, script },
        { id: 'init0001', name: 'init', enabled: true, trigger: { type: 'onInit' }, script },
      ],
    }),
    projectGeneration: documentStore.getState().projectGeneration + 1,
  });
  vi.advanceTimersByTime(1000);
  expect(documentStore.getState().root.vars).toEqual({});
  expect(documentStore.getState().history).toHaveLength(0);
  act(() => root.unmount());
});
