// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, test } from 'vitest';
import type { NodeAction } from '../document/records';
import { documentStore } from '../document/store';
import { createNode } from '../document/tree';
import { ActionEditor, intervalFromText } from './ActionEditor';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('intervalFromText', () => {
  it.each([
    ['250', 250],
    ['250.9', 250],
    ['50', 50],
    ['', 1000],
    ['0', 1000],
    ['abc', 1000],
    ['-300', -300],
  ])('%j reads as %i', (text, ms) => {
    expect(intervalFromText(text)).toBe(ms);
  });
});

const host = document.createElement('div');
document.body.appendChild(host);
const app = createRoot(host);
afterEach(() => act(() => app.render(null)));

test('lists the action records of a node and passes over entries that are not actions', () => {
  const odd = { id: 'odd', name: { not: 'a text' }, trigger: 5, script: 'x' };
  const good = { id: 'b', name: 'Bump', enabled: false, trigger: { type: 'onClick' }, script: [{ notify: 'x' }] };
  const actions = [null, 7, 'x', [1], odd, good] as unknown as NodeAction[];
  documentStore.getState().loadFromData({ projectName: 'Odd', root: createNode('Root', { id: 'root' }) });
  documentStore.setState({ root: { ...documentStore.getState().root, actions } });
  act(() => app.render(<ActionEditor nodeId="root" />));
  const entries = [...host.querySelectorAll('.action-entry')];
  expect(entries.map((e) => e.querySelector('.action-entry-name')!.textContent)).toEqual(['Untitled', 'Bump']);
  expect(entries.map((e) => e.querySelector('.action-entry-trigger')!.textContent)).toEqual(['', 'On Click']);
  expect(entries.map((e) => e.querySelector('.action-entry-preview')!.textContent)).toEqual(['0 steps', '1 step']);
  // The odd record opens in the form with the defaults for what it lacks.
  act(() => (host.querySelector('.action-entry-name') as HTMLElement).click());
  expect((host.querySelector('.action-name-input') as HTMLInputElement).value).toBe('');
  expect((host.querySelector('.action-trigger-select') as HTMLSelectElement).value).toBe('onClick');
  expect((host.querySelector('.action-json-input') as HTMLTextAreaElement).value).toBe('"x"');
});
