// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { authStore } from '../account/authStore';
// Completes the page's document store with the cloud operations the panel calls.
import '../app/documentStore';
import { serviceClient } from '../account/serviceClient';
import { ProjectBrowser } from './ProjectBrowser';

vi.mock('../account/serviceClient', async (original) => ({
  ...(await original<typeof import('../account/serviceClient')>()),
  serviceClient: { get: vi.fn(), post: vi.fn(), put: vi.fn(), delete: vi.fn(), patch: vi.fn() },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((ok) => { resolve = ok; });
  return { promise, resolve };
}
const project = (id: string, name: string) => ({ id, name, updated_at: '2026-01-01T00:00:00Z', role: 'owner' });
const signIn = (id: string, name: string) =>
  authStore.setState({ user: { id, name, email: `${id}@example.com` }, accessToken: `t-${id}`, isAuthenticated: true });
const signOut = () => authStore.setState({ user: null, accessToken: null, isAuthenticated: false });

let host: HTMLElement;
let root: Root;
beforeEach(() => {
  vi.mocked(serviceClient.get).mockReset();
  host = document.createElement('div');
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  signOut();
});

const names = () => [...host.querySelectorAll('.project-item-name')].map((e) => e.textContent);
const settle = () => act(async () => { await new Promise((r) => setTimeout(r, 0)); });

describe('the project browser', () => {
  it('drops the answer of a load that the user signed out of', async () => {
    const list = deferred<unknown>();
    vi.mocked(serviceClient.get).mockReturnValueOnce(list.promise);
    signIn('ann', 'Ann');
    act(() => root.render(<ProjectBrowser />));
    await settle();
    act(() => signOut());
    await settle();
    list.resolve({ projects: [project('a1', 'Ann\'s secret plan')] });
    await settle();
    expect(names()).toEqual([]);
    expect(host.textContent).toContain('No saved projects yet.');
  });

  it('of overlapping loads shows only the latest, for the user signed in when it answers', async () => {
    const ann = deferred<unknown>();
    const bob = deferred<unknown>();
    vi.mocked(serviceClient.get).mockReturnValueOnce(ann.promise).mockReturnValueOnce(bob.promise);
    signIn('ann', 'Ann');
    act(() => root.render(<ProjectBrowser />));
    await settle();
    act(() => { signOut(); signIn('bob', 'Bob'); });
    await settle();
    bob.resolve({ projects: [project('b1', 'Bob\'s list')] });
    await settle();
    ann.resolve({ projects: [project('a1', 'Ann\'s secret plan')] });
    await settle();
    expect(names()).toEqual(['Bob\'s list']);
  });

  it('draws the good entries of an answer that holds entries of the wrong shape', async () => {
    vi.mocked(serviceClient.get).mockResolvedValueOnce({ projects: [null, project('g1', 'Good one'), { id: 'x' }, 3] });
    signIn('ann', 'Ann');
    act(() => root.render(<ProjectBrowser />));
    await settle();
    expect(names()).toEqual(['Good one']);
  });
});
