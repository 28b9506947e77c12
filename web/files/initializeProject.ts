// Restoring a project at start-up: the last project on the desktop, the local autosave in the web build.
// Every failure is silent and ends with the project the store already holds.
import { getAuthStore } from '../account/getAuthStore';
import { fileBridge } from './bridge';
import { autosaveKey } from './persistence';

interface InitState {
  _initStarted: boolean;
  loadFromData(data: unknown, path: string | null): void;
  loadFromCloud?: (id: string) => Promise<{ success: boolean }>;
  _ensureCloudProject?: () => unknown;
}

export interface InitStore {
  getState(): InitState;
  setState(partial: { _initStarted?: boolean; _initialized?: boolean }): void;
}

interface AuthLike {
  getState(): { isLoading: boolean; isAuthenticated: boolean };
  subscribe(listener: (state: { isLoading: boolean; isAuthenticated: boolean }) => void): () => void;
}

function settled(auth: AuthLike): Promise<void> {
  if (!auth.getState().isLoading) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = auth.subscribe((s) => {
      if (s.isLoading) return;
      stop();
      resolve();
    });
  });
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null;
}

async function restoreDesktop(store: InitStore): Promise<boolean> {
  const bridge = fileBridge()!;
  let info: unknown;
  try {
    info = await bridge.getLastProject!();
  } catch {
    return false;
  }
  if (!isRecord(info)) return false;
  if (info.type === 'cloud' && typeof info.id === 'string' && info.id !== '') {
    try {
      const auth = (await getAuthStore()) as unknown as AuthLike;
      await settled(auth);
      const loadFromCloud = store.getState().loadFromCloud;
      return auth.getState().isAuthenticated && !!loadFromCloud && (await loadFromCloud(info.id)).success === true;
    } catch {
      return false;
    }
  }
  if (info.type === 'local' && typeof info.path === 'string' && info.path !== '' && bridge.loadProject) {
    try {
      const loaded = await bridge.loadProject(info.path);
      markProjectRead();
      store.getState().loadFromData(loaded.data, loaded.path);
      markProjectOpened();
      return true;
    } catch {
      return false;
    }
  }
  return false;
}

/** A user-timing mark that the benchmarks measure the restore from (the canvas marks "project-drawn"). */
function markProjectRead(): void {
  globalThis.performance?.mark?.('project-read');
}

/** The restored records are in the store: the benchmarks tell opening them from drawing them. */
function markProjectOpened(): void {
  globalThis.performance?.mark?.('project-opened');
}

function restoreWeb(store: InitStore): boolean {
  try {
    const text = globalThis.localStorage?.getItem(autosaveKey);
    if (text == null) return false;
    const value: unknown = JSON.parse(text);
    if (!isRecord(value) || !value.root) return false;
    markProjectRead();
    store.getState().loadFromData(value, null);
    markProjectOpened();
    return true;
  } catch {
    return false;
  }
}

/** The store's `initializeProject`: runs once per page; `_initialized` is set on every path. */
export async function runInitializeProject(store: InitStore): Promise<void> {
  if (store.getState()._initStarted) return;
  store.setState({ _initStarted: true });
  const bridge = fileBridge();
  const restored = bridge
    ? !!bridge.getLastProject && (await restoreDesktop(store))
    : restoreWeb(store);
  store.setState({ _initialized: true });
  // After a restore the first history step starts any upload; a blank start may upload at once.
  if (!restored) store.getState()._ensureCloudProject?.();
}
