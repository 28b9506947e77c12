// @vitest-environment jsdom
import { expect, test, vi } from 'vitest';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { NodeView } from './NodeView';
import { testNode } from '../../tests/support/testNodes';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

test('a node that cannot be drawn shows its error line; the others draw, and its next change draws it again', () => {
  const broken = testNode('broken', { id: 'bad-1' });
  Object.defineProperty(broken, 'markers', { get: () => { throw new Error('no markers'); } });
  const host = document.createElement('div');
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  host.appendChild(svg);
  const app = createRoot(svg);
  // React reports the caught fault on the console and the window; it is expected here.
  const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const swallow = (e: Event) => e.preventDefault();
  window.addEventListener('error', swallow);
  const render = (node: typeof broken) => act(() => app.render(
    <>
      <NodeView node={node} pos={{ x: 50, y: 60, w: 160, h: 42 }} depth={1} isSelected={false} isEditing={false} />
      <NodeView node={testNode('fine', { id: 'ok-1' })} depth={1} isSelected={false} isEditing={false} />
    </>,
  ));
  render(broken);
  const line = host.querySelector('.node-draw-error')!;
  expect(line.textContent).toContain('Cannot draw node bad-1');
  expect(line.getAttribute('transform')).toBe('translate(50, 60)');
  expect(host.querySelector('g.mind-map-node[data-node-id="ok-1"]')).not.toBeNull();
  render(testNode('mended', { id: 'bad-1' }));
  expect(host.querySelector('.node-draw-error')).toBeNull();
  expect(host.querySelector('g.mind-map-node[data-node-id="bad-1"]')).not.toBeNull();
  window.removeEventListener('error', swallow);
  quiet.mockRestore();
  act(() => app.unmount());
});
