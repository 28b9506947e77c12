import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { runInitializeProject } from './initializeProject';

type AuthFake = StoreApi<{ isLoading: boolean; isAuthenticated: boolean }>;
const auth = vi.hoisted(() => ({ store: null as AuthFake | null }));
vi.mock('../account/getAuthStore', () => ({ getAuthStore: async () => auth.store }));

function fakeDocStore(loadFromCloud?: (id: string) => Promise<{ success: boolean }>) {
  const loads: [unknown, string | null][] = [];
  const ensure = vi.fn();
  const store = createStore<{
    _initStarted: boolean; _initialized: boolean;
    loadFromData(d: unknown, p: string | null): void;
    loadFromCloud?: (id: string) => Promise<{ success: boolean }>;
    _ensureCloudProject(): void;
  }>()(() => ({
    _initStarted: false, _initialized: false,
    loadFromData(d, p) {
      if (d === null) throw new Error('not a project');
      loads.push([d, p]);
    },
    loadFromCloud,
    _ensureCloudProject: ensure,
  }));
  return { store, loads, ensure };
}

function setAuth(isLoading: boolean, isAuthenticated: boolean) {
  auth.store = createStore(() => ({ isLoading, isAuthenticated }));
}

const memoryStorage = () => {
  const m = new Map<string, string>();
  return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), map: m };
};

let storage: ReturnType<typeof memoryStorage>;
beforeEach(() => {
  storage = memoryStorage();
  vi.stubGlobal('localStorage', storage);
  vi.stubGlobal('window', {});
  setAuth(false, false);
});
afterEach(() => vi.unstubAllGlobals());

function desktop(last: unknown, files: Record<string, unknown> = {}) {
  const api = {
    getLastProject: vi.fn(async () => last),
    loadProject: vi.fn(async (path: string) => {
      if (!(path in files)) throw 'File not found';
      return { data: files[path], path: '/canon' + path };
    }),
  };
  vi.stubGlobal('window', { electronAPI: api });
  return api;
}

describe('desktop restore', () => {
  test('a local record opens that file with the canonical path and uploads nothing', async () => {
    desktop({ type: 'local', path: '/p/a.twkm' }, { '/p/a.twkm': { projectName: 'A' } });
    const { store, loads, ensure } = fakeDocStore();
    await runInitializeProject(store);
    expect(loads).toEqual([[{ projectName: 'A' }, '/canon/p/a.twkm']]);
    expect(store.getState()._initialized).toBe(true);
    expect(ensure).not.toHaveBeenCalled();
  });

  test.each([
    ['a deleted file', { type: 'local', path: '/gone.twkm' }],
    ['no record', null],
    ['an unknown type', { type: 'other', path: '/p' }],
    ['a local record without path', { type: 'local', path: '' }],
    ['a cloud record while signed out', { type: 'cloud', id: 'c1' }],
  ])('%s keeps the blank project and runs the upload check', async (_, record) => {
    desktop(record);
    const { store, loads, ensure } = fakeDocStore(async () => ({ success: true }));
    await runInitializeProject(store);
    expect(loads).toEqual([]);
    expect(store.getState()._initialized).toBe(true);
    expect(ensure).toHaveBeenCalledOnce();
  });

  test('a cloud record waits for the sign-in state, then opens the cloud project', async () => {
    desktop({ type: 'cloud', id: 'c1' });
    setAuth(true, false);
    const cloud = vi.fn(async () => ({ success: true }));
    const { store, ensure } = fakeDocStore(cloud);
    const done = runInitializeProject(store);
    await new Promise((r) => setTimeout(r, 10));
    expect(cloud).not.toHaveBeenCalled();
    auth.store!.setState({ isLoading: false, isAuthenticated: true });
    await done;
    expect(cloud).toHaveBeenCalledWith('c1');
    expect(store.getState()._initialized).toBe(true);
    expect(ensure).not.toHaveBeenCalled();
  });

  test('a cloud project the service refuses leaves the blank project', async () => {
    desktop({ type: 'cloud', id: 'c1' });
    setAuth(false, true);
    const { store, ensure } = fakeDocStore(async () => ({ success: false }));
    await runInitializeProject(store);
    expect(store.getState()._initialized).toBe(true);
    expect(ensure).toHaveBeenCalledOnce();
  });

  test('a second call does nothing', async () => {
    const api = desktop(null);
    const { store } = fakeDocStore();
    await Promise.all([runInitializeProject(store), runInitializeProject(store)]);
    expect(api.getLastProject).toHaveBeenCalledOnce();
  });
});

describe('web restore', () => {
  test('a saved autosave with a root opens without a path', async () => {
    storage.setItem('tw_autosave', JSON.stringify({ projectName: 'W', root: { id: 'root' } }));
    const { store, loads, ensure } = fakeDocStore();
    await runInitializeProject(store);
    expect(loads).toEqual([[{ projectName: 'W', root: { id: 'root' } }, null]]);
    expect(ensure).not.toHaveBeenCalled();
  });

  test.each([
    ['missing', undefined],
    ['not JSON', '{oops'],
    ['without root', '{"projectName":"x"}'],
    ['the JSON null', 'null'],
  ])('an autosave %s leaves the blank project and the record untouched', async (_, text) => {
    if (text !== undefined) storage.setItem('tw_autosave', text);
    const { store, loads, ensure } = fakeDocStore();
    await runInitializeProject(store);
    expect(loads).toEqual([]);
    expect(store.getState()._initialized).toBe(true);
    expect(ensure).toHaveBeenCalledOnce();
    expect(storage.map.get('tw_autosave')).toBe(text);
  });
});
