// @vitest-environment jsdom
import { expect, test, vi } from 'vitest';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { createDocumentStore } from '../app/documentStore';
import { createViewStore } from './viewStore';
import { computeLayout } from './layout';
import { Scene } from './Scene';
import { testNode } from '../../tests/support/testNodes';
import { isPlainWords } from './markdown';

// Every drawing of a node view asks once how to draw its text: counting the texts counts the node views drawn.
vi.mock('./markdown', async (original) => {
  const real = await original<typeof import('./markdown')>();
  return { ...real, isPlainWords: vi.fn(real.isPlainWords) };
});

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

test('node ids naming object members read no animation, overlay or comment count from the prototype', () => {
  const ids = ['constructor', 'toString', '__proto__', 'plain'];
  const root = testNode('root', { id: 'root', children: ids.map((id) => testNode(id, { id })) });
  const doc = createDocumentStore();
  doc.setState({ root, formulaAnimations: { plain: 'pulse' }, formulaResults: {} });
  const host = document.createElement('div');
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  host.appendChild(svg);
  const app = createRoot(svg);
  act(() => app.render(<Scene doc={doc} view={createViewStore()} positions={computeLayout(root)} commentCounts={{}} />));
  const classOf = (id: string) => host.querySelector(`g.mind-map-node[data-node-id="${id}"]`)?.getAttribute('class');
  for (const id of ['constructor', 'toString', '__proto__']) expect(classOf(id)).toBe('mind-map-node');
  expect(classOf('plain')).toBe('mind-map-node formula-anim-pulse');
  expect(host.querySelectorAll('.comment-badge')).toHaveLength(0);
  act(() => app.unmount());
});

test('a pan or a zoom draws no node view and changes only the pan and zoom transforms and the grid; a text edit draws only its node', () => {
  const children = ['a', 'b', 'c', 'd'].map((id) => testNode(`Topic ${id}`, { id, children: [testNode(`Leaf ${id}`, { id: `${id}1` })] }));
  const root = testNode('Central', { id: 'root', children });
  const doc = createDocumentStore();
  const view = createViewStore();
  doc.setState({ root, formulaResults: {} });
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  document.body.appendChild(svg);
  const app = createRoot(svg);
  const first = computeLayout(root);
  act(() => app.render(<Scene doc={doc} view={view} positions={first} commentCounts={{}} />));

  const drawn = vi.mocked(isPlainWords);
  const changed = (run: () => void) => {
    drawn.mockClear();
    const seen = new MutationObserver(() => {});
    seen.observe(svg, { subtree: true, attributes: true, childList: true, characterData: true });
    act(run);
    const targets = seen.takeRecords().map((r) => (r.target instanceof Element ? r.target : r.target.parentElement!));
    seen.disconnect();
    return {
      views: drawn.mock.calls.map(([text]) => text),
      elements: new Set(targets.map((el) => el.closest('[data-node-id]')?.getAttribute('data-node-id') ?? el.getAttribute('class') ?? el.tagName)),
    };
  };
  // the pan moves the scene's box, a zoom (about a point, so it pans too) also scales the scene group
  expect(changed(() => view.getState().setPan(125, 83))).toEqual({ views: [], elements: new Set(['canvas-pan-zoom', 'pattern']) });
  expect(changed(() => view.getState().setZoom(1.5, 10, 10)))
    .toEqual({ views: [], elements: new Set(['canvas-pan-zoom', 'canvas-scene', 'pattern']) });

  // same length of text: no box moves; the edited node and the root (a new record holding the new
  // child) are drawn again, and only the edited node's elements change
  const edited = { ...root, children: [children[0], { ...children[1], text: 'Topic B' }, ...children.slice(2)] };
  expect(changed(() => {
    doc.setState({ root: edited });
    app.render(<Scene doc={doc} view={view} positions={computeLayout(edited, {}, {}, first)} commentCounts={{}} />);
  })).toEqual({ views: ['Central', 'Topic B'], elements: new Set(['b']) });
  act(() => app.unmount());
  svg.remove();
});
