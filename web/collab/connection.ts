// The page's single live collaboration connection (`CollabSession`): a y-websocket provider on the
// service's `/yjs/` socket for one cloud project, the shared document it keeps in step, the awareness
// states that feed the `PresenceStore`, and the status that listeners see.
//
// A connection starts from the state the page kept of the project (keptState.ts), when it has one,
// and writes onto it what the store changed since, so the first synchronisation merges those changes
// with the service's copy. Without a kept state it joins at its first synchronisation: an empty service
// copy is seeded, else what the store changed since the connection started is written onto the
// service's copy and the result taken. From then on store changes are pushed 50 ms after the last one.
// After an abnormal close the token is refreshed once and the same shared document and awareness
// reconnect, so nothing edited while the socket was down is lost and the others see this page's
// presence again at once. Failures while closing are ignored.
import * as Y from 'yjs';
import { WebsocketProvider } from 'y-websocket';
import { Awareness } from 'y-protocols/awareness';
import { presenceStore } from './presenceStore';
import { loadKeptState, setLiveSharedDoc } from './keptState';
import {
  applySharedToLocal, attachSharedDoc, joinSharedDoc, localOrigin, pushLocalToShared, readSharedState,
  trackSharedChanges, type SharedChanges, type SharedState,
} from './sharedDoc';
import { refreshAccessToken } from '../account/serviceClient';
import { getAuthStore } from '../account/getAuthStore';

export type CollabState = 'disconnected' | 'connecting' | 'connected' | 'error';
export type CollabError = 'Connection failed' | 'Connection lost' | 'Access denied';

export interface CollabStatus {
  state: CollabState;
  error: CollabError | null;
}

/** What the document store hands to a connection: the store protocol of its state. */
export interface CollabDocumentStore {
  getState(): unknown;
  setState(partial: Record<string, unknown>): void;
  subscribe(listener: (state: unknown, prev: unknown) => void): () => void;
}

export interface CollabUser {
  id?: string;
  userId?: string;
  name?: string;
  email?: string;
  avatarUrl?: string | null;
}

export const pushDelayMs = 50;
/** First wait before a refreshed reconnect; doubled for each further one until a connection holds. */
export const reconnectBaseMs = 250;
export const reconnectMaxMs = 8000;

const serviceEndpoint: string = import.meta.env.TW_SERVICE_ENDPOINT ?? '';

/** The socket base: the service endpoint over ws(s) with the path `/yjs`. */
export function collabServerUrl(endpoint = serviceEndpoint): string {
  return endpoint.replace(/^http(s?):\/\//, 'ws$1://').replace(/\/+$/, '') + '/yjs';
}

/** Origin of the kept state's application to a fresh shared document. */
const keptOrigin = 'kept';

const sharedKeys = ['root', 'relationships', 'boundaries', 'manualPositions', 'anchorOverrides', 'projectName'];

interface Session {
  projectId: string;
  store: CollabDocumentStore;
  doc: Y.Doc;
  /** The page's presence; one for the whole connection, so its clock goes on over every socket. */
  awareness: Awareness;
  provider: WebsocketProvider;
  /** True once the first synchronisation has joined the store with the service's copy. */
  joined: boolean;
  /** True when the shared document started from the kept state: store changes go into it at once. */
  fromKept: boolean;
  pushTimer: ReturnType<typeof setTimeout> | null;
  /**
   * The store's state when it and the shared document last agreed (after a push or a remote change);
   * before the join, the state the store's pending changes are counted from.
   */
  base: SharedState;
  /** What changed in the shared document since the store last took it over. */
  changes: { take(): SharedChanges };
  unsubscribe: () => void;
}

let session: Session | null = null;
let lastError: CollabError | null = null;
let rememberedUser: CollabUser | null = null;
let refreshAttempts = 0;
/** Refreshed reconnects since a connection last held for `reconnectMaxMs` after its synchronisation. */
let reconnects = 0;
let syncedAt = 0;
let echoGuard = false;
const statusListeners = new Set<(status: CollabStatus) => void>();

export function getCollabProjectId(): string | null {
  return session ? session.projectId : null;
}

export function getCollabStatus(): CollabStatus {
  if (!session) return { state: 'disconnected', error: null };
  if (lastError) return { state: 'error', error: lastError };
  if (session.provider.synced) return { state: 'connected', error: null };
  return { state: 'connecting', error: null };
}

export function notifyCollabStatus(): void {
  const status = getCollabStatus();
  for (const listener of statusListeners) listener(status);
}

export function subscribeCollabStatus(listener: (status: CollabStatus) => void): () => void {
  statusListeners.add(listener);
  listener(getCollabStatus());
  return () => {
    statusListeners.delete(listener);
  };
}

/** The awareness state a user publishes. */
export function awarenessStateOf(user: CollabUser): Record<string, unknown> {
  return {
    userId: user.userId ?? user.id ?? '',
    userName: user.name || user.email || 'Anonymous',
    avatarUrl: user.avatarUrl ?? null,
    lockedNodeId: null,
    selectedNodeId: null,
  };
}

const guarded = (update: () => void) => {
  echoGuard = true;
  try {
    update();
  } finally {
    echoGuard = false;
  }
};

const ignoreFailure = (step: () => void) => {
  try {
    step();
  } catch {
    // Closing a connection that is already broken fails harmlessly.
  }
};

/** Whether store changes may be written into the shared document yet. */
const writable = (s: Session) => s.joined || s.fromKept;

const agreed = (s: Session) => {
  s.base = s.store.getState() as SharedState;
};

/** Writes what the store changed since it last agreed with the shared document. */
function push(s: Session): void {
  pushLocalToShared(s.store, s.base);
  agreed(s);
}

function flushPush(s: Session): void {
  if (s.pushTimer === null) return;
  clearTimeout(s.pushTimer);
  s.pushTimer = null;
  if (writable(s)) push(s);
}

/** A remote change: the store's own pending changes go first, then the shared state comes back. */
function applyRemote(s: Session): void {
  if (s.pushTimer !== null) {
    clearTimeout(s.pushTimer);
    s.pushTimer = null;
    pushLocalToShared(s.store, s.base);
  }
  applySharedToLocal(s.store, guarded, s.changes.take());
  agreed(s);
}

/** Ends the live connection, if there is one, after pushing the changes still waiting to be sent. */
export function disconnectCollab(): void {
  if (!session) return;
  const ending = session;
  ignoreFailure(() => flushPush(ending));
  ending.unsubscribe();
  session = null;
  setLiveSharedDoc(null);
  ignoreFailure(() => ending.provider.disconnect());
  ignoreFailure(() => ending.provider.destroy());
  ignoreFailure(() => ending.awareness.destroy());
  ignoreFailure(() => ending.doc.destroy());
  attachSharedDoc(ending.store, null);
  presenceStore.getState().clear();
  notifyCollabStatus();
}

/** Merges one field into the local awareness state while a connection exists. */
export function setAwarenessField(key: string, value: unknown): void {
  if (!session) return;
  const awareness = session.awareness;
  awareness.setLocalState({ ...(awareness.getLocalState() ?? {}), [key]: value });
}

function openProvider(s: Session, accessToken: string, connect = true): WebsocketProvider {
  // The room is one path segment: ids come from files and answers.
  const provider = new WebsocketProvider(collabServerUrl(), encodeURIComponent(s.projectId), s.doc, {
    params: { token: accessToken }, awareness: s.awareness, connect,
  });
  const current = () => session === s && s.provider === provider;
  provider.on('status', ({ status }) => {
    if (!current()) return;
    if (status === 'connected') {
      lastError = null;
      // The service and the others dropped this page's presence when its last socket closed, and hold
      // it at the clock it had then: publishing it anew with a later clock makes them take it again.
      const state = s.awareness.getLocalState();
      if (state) s.awareness.setLocalState({ ...state });
    }
    notifyCollabStatus();
  });
  provider.on('sync', (synced: boolean) => {
    if (!current()) return;
    if (synced) {
      refreshAttempts = 0;
      syncedAt = Date.now();
      lastError = null;
    }
    notifyCollabStatus();
    if (synced && !s.joined) {
      s.joined = true;
      if (s.pushTimer !== null) clearTimeout(s.pushTimer);
      s.pushTimer = null;
      joinSharedDoc(s.store, s.base, guarded);
      s.changes.take();
      agreed(s);
    } else if (s.joined) {
      applyRemote(s);
    }
  });
  provider.on('connection-error', () => {
    if (!current()) return;
    lastError = 'Connection failed';
    notifyCollabStatus();
  });
  provider.on('connection-close', (event: CloseEvent | null) => {
    if (!current()) return;
    if (!event) {
      // The provider closed a silent connection itself and keeps reconnecting.
      lastError = 'Connection lost';
    } else if (event.code === 4403) {
      lastError = 'Access denied';
      provider.shouldConnect = false;
    } else if (event.code !== 1000) {
      provider.shouldConnect = false;
      if (Date.now() - syncedAt > reconnectMaxMs) reconnects = 0;
      if (refreshAttempts < 1) {
        refreshAttempts += 1;
        lastError = null;
        notifyCollabStatus();
        void reconnectWithRefresh(s);
        return;
      }
      lastError = 'Connection lost';
    }
    notifyCollabStatus();
  });
  return provider;
}

export interface ConnectOptions {
  /** The store holds the service's copy as just read, not a local copy: no kept state is joined from. */
  fromService?: boolean;
}

/**
 * Opens the live connection for a cloud project, ending any other one first. The user, when given,
 * is remembered for later connections that give none.
 */
export function connectCollab(
  store: CollabDocumentStore,
  projectId: string,
  accessToken: string,
  user?: CollabUser | null,
  options: ConnectOptions = {},
): void {
  disconnectCollab();
  if (user) rememberedUser = user;
  refreshAttempts = 0;
  reconnects = 0;
  lastError = null;
  const doc = new Y.Doc();
  attachSharedDoc(store, doc);
  const awareness = new Awareness(doc);
  const s: Session = {
    projectId, store, doc, awareness, joined: false, fromKept: false, pushTimer: null,
    base: store.getState() as SharedState, changes: trackSharedChanges(doc),
    provider: undefined as unknown as WebsocketProvider,
    unsubscribe: () => {},
  };
  session = s;
  setLiveSharedDoc({ projectId, doc, keepable: () => writable(s) });
  if (rememberedUser) {
    const state = awarenessStateOf(rememberedUser);
    awareness.setLocalState(state);
    presenceStore.getState().setLocalUserId(state.userId as string);
  }
  awareness.on('change', () => {
    if (session === s) presenceStore.getState().updateFromAwareness(awareness.getStates() as Map<number, Record<string, unknown>>);
  });
  s.unsubscribe = store.subscribe((state, prev) => {
    if (echoGuard || session !== s) return;
    const next = state as Record<string, unknown>;
    const before = prev as Record<string, unknown>;
    if (!sharedKeys.some((k) => next[k] !== before[k])) return;
    if (s.pushTimer !== null) clearTimeout(s.pushTimer);
    s.pushTimer = setTimeout(() => {
      s.pushTimer = null;
      if (writable(s) && session === s) push(s);
    }, pushDelayMs);
  });
  doc.on('update', (_update: Uint8Array, origin: unknown) => {
    if (origin !== localOrigin && s.joined && session === s) applyRemote(s);
  });
  s.provider = openProvider(s, accessToken, false);
  notifyCollabStatus();
  if (options.fromService) s.provider.connect();
  else void startFromKeptState(s);
}

/**
 * Loads the kept state of the project into the shared document, writes onto it what the store changed
 * since, then opens the socket. Without a kept state the socket opens on the empty document.
 */
async function startFromKeptState(s: Session): Promise<void> {
  const kept = await loadKeptState(s.projectId).catch(() => null);
  if (session !== s) return;
  const keptState = kept ? readKept(s.doc, kept) : null;
  if (keptState) {
    s.changes.take();
    s.base = keptState;
    s.fromKept = true;
    if (s.pushTimer !== null) clearTimeout(s.pushTimer);
    s.pushTimer = null;
    push(s);
  }
  s.provider.connect();
}

/** Applies a kept state to the fresh shared document; the project it holds, or null. */
function readKept(doc: Y.Doc, update: Uint8Array): SharedState | null {
  try {
    Y.applyUpdate(doc, update, keptOrigin);
    return readSharedState(doc);
  } catch {
    return null;
  }
}

/**
 * After an abnormal close: a new access token through the shared single-flight refresh, then, after a
 * delay that grows with each refreshed reconnect that did not hold, a new socket for the same shared
 * document. When no token comes back the connection reports "Connection lost" (a refused refresh has
 * signed the user out on the way).
 */
async function reconnectWithRefresh(s: Session): Promise<void> {
  const token = await refreshAccessToken().catch(() => null);
  if (session !== s) return;
  if (!token) {
    lastError = 'Connection lost';
    notifyCollabStatus();
    return;
  }
  try {
    const user = (await getAuthStore()).getState().user as CollabUser | null;
    if (user) rememberedUser = user;
  } catch {
    // The remembered user stays.
  }
  const delay = Math.min(reconnectBaseMs * 2 ** reconnects, reconnectMaxMs);
  reconnects += 1;
  await new Promise((resolve) => setTimeout(resolve, delay));
  if (session !== s) return;
  const old = s.provider;
  // The old provider must not report on the new socket's behalf.
  s.provider = undefined as unknown as WebsocketProvider;
  ignoreFailure(() => old.destroy());
  s.provider = openProvider(s, token);
  notifyCollabStatus();
}

// A connection lost while the browser was offline tries again once the browser is back online.
if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') {
  window.addEventListener('online', () => {
    const s = session;
    if (!s || lastError !== 'Connection lost' || s.provider.shouldConnect) return;
    lastError = null;
    notifyCollabStatus();
    void reconnectWithRefresh(s);
  });
}
