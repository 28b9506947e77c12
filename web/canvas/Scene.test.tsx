// @vitest-environment jsdom
import { expect, test } from 'vitest';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { createDocumentStore } from '../document/store';
import { createViewStore } from './viewStore';
import { computeLayout } from './layout';
import { Scene } from './Scene';
import { testNode } from './testNodes';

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
