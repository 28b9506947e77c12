// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const h = vi.hoisted(() => ({ pending: [] as { input: string; answer(url: string): void }[] }));
// Downscaling answers when the test says so.
vi.mock('../files/downscaleImage', () => ({
  downscaleImage: (input: string) => new Promise<string>((answer) => h.pending.push({ input, answer })),
}));

import type { MindMapNode } from '../document/records';
import { documentStore } from '../document/store';
import { createNode } from '../document/tree';
import { PropertiesSidebar } from './PropertiesSidebar';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const host = document.createElement('div');
document.body.appendChild(host);
const app = createRoot(host);
const doc = () => documentStore.getState();

const open = (root: MindMapNode, selected: string) => {
  doc().loadFromData({ projectName: 'Side', root });
  act(() => doc().selectNode(selected));
  act(() => app.render(<PropertiesSidebar />));
};
const field = (selector: string) => host.querySelector(selector) as HTMLInputElement;

beforeEach(() => {
  h.pending = [];
});
afterEach(() => act(() => app.render(null)));

describe('font size', () => {
  // A record whose own "toString" is not a function: converting it the engine's way throws.
  const odd = { toString: 0 };
  it.each<[string, unknown, boolean, string, number, number]>([
    ['a word', 'big', false, '14px', 12, 16],
    ['a word on the top node', 'big', true, '20px', 18, 22],
    ['a numeric text', '16', false, '16px', 14, 18],
    ['zero', 0, false, '14px', 12, 16],
    ['a negative number', -4, false, '14px', 12, 16],
    ['a record', odd, false, '14px', 12, 16],
    ['a size above the range', 60, false, '60px', 58, 48],
  ])('%s is shown and stepped from as the canvas draws it', (_, fontSize, top, shown, minus, plus) => {
    const style = { backgroundColor: odd, textColor: null, borderColor: null, shape: 'rect', fontSize } as unknown as MindMapNode['style'];
    const node = createNode('N', { id: 'n', style });
    open(top ? node : createNode('Root', { id: 'root', children: [node] }), 'n');
    expect(host.querySelector('.font-size-value')!.textContent).toBe(shown);
    const [down, up] = host.querySelectorAll('.font-size-btn');
    act(() => (down as HTMLElement).click());
    expect(doc().findNode('n')!.style.fontSize).toBe(minus);
    act(() => doc().updateNodeStyle('n', { fontSize } as never));
    act(() => (up as HTMLElement).click());
    expect(doc().findNode('n')!.style.fontSize).toBe(plus);
  });
});

describe('uploading a picture', () => {
  const chooseFile = async (input: HTMLInputElement) => {
    const file = new File([new Uint8Array([71, 73, 70])], 'p.gif', { type: 'image/gif' });
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    await act(async () => {
      input.dispatchEvent(new Event('change', { bubbles: true }));
      await vi.waitFor(() => expect(h.pending).toHaveLength(1));
    });
  };

  it('a picture that arrives after another node is selected goes only to the node it was chosen for', async () => {
    open(createNode('Root', { id: 'root', children: [
      createNode('A', { id: 'a', type: 'image', imageUrl: 'data:a' }),
      createNode('B', { id: 'b', type: 'image', imageUrl: 'data:b' }),
    ] }), 'a');
    await chooseFile(field('.sidebar input[type=file]'));
    act(() => doc().selectNode('b'));
    await act(async () => h.pending[0].answer('data:image/webp;base64,AAAA'));
    const address = field('.sidebar input[placeholder="Image URL or path..."]');
    expect(address.value).toBe('data:b');
    act(() => address.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(doc().findNode('a')!.imageUrl).toBe('data:image/webp;base64,AAAA');
    expect(doc().findNode('b')!.imageUrl).toBe('data:b');
  });

  it('a picture that arrives after another project opened is dropped, also where a node has the same id', async () => {
    open(createNode('Root', { id: 'root', children: [createNode('A', { id: 'a', type: 'image', imageUrl: 'data:a' })] }), 'a');
    await chooseFile(field('.sidebar input[type=file]'));
    act(() => doc().loadFromData({ projectName: 'Other', root: createNode('Root', { id: 'root', children: [
      createNode('A2', { id: 'a', type: 'image', imageUrl: 'data:other' }),
    ] }) }));
    act(() => doc().selectNode('a'));
    await act(async () => h.pending[0].answer('data:image/webp;base64,CCCC'));
    expect(field('.sidebar input[placeholder="Image URL or path..."]').value).toBe('data:other');
    expect(doc().findNode('a')!.imageUrl).toBe('data:other');
  });

  it('a picture that arrives while its node is shown fills the address field', async () => {
    open(createNode('Root', { id: 'root', children: [createNode('A', { id: 'a', type: 'image' })] }), 'a');
    await chooseFile(field('.sidebar input[type=file]'));
    await act(async () => h.pending[0].answer('data:image/webp;base64,BBBB'));
    expect(field('.sidebar input[placeholder="Image URL or path..."]').value).toBe('data:image/webp;base64,BBBB');
    expect(doc().findNode('a')!.imageUrl).toBe('data:image/webp;base64,BBBB');
  });
});
