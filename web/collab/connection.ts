// The page's single live collaboration connection (`CollabSession`): a y-websocket provider on the
// service's `/yjs/` socket for one cloud project, the shared document it keeps in step, the awareness
// states that feed the `PresenceStore`, and the status that listeners see. A connection starts from
// an empty shared document and joins at its first synchronisation (seeding an empty service copy,
// else taking the service's copy); from then on store changes are pushed 50 ms after the last one.
// After an abnormal close the token is refreshed once and the same shared document reconnects, so
// nothing edited while the socket was down is lost. Failures while closing are ignored.
import * as Y from 'yjs';
import { WebsocketProvider } from 'y-websocket';
import { presenceStore } from './presenceStore';
import {
  applySharedToLocal, attachSharedDoc, joinSharedDoc, localOrigin, pushLocalToShared, trackSharedChanges,
  type SharedChanges, type SharedState,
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

const sharedKeys = ['root', 'relationships', 'boundaries', 'manualPositions', 'anchorOverrides', 'projectName'];

interface Session {
  projectId: string;
  store: CollabDocumentStore;
  doc: Y.Doc;
  provider: WebsocketProvider;
  /** True once the first synchronisation has joined the store with the service's copy. */
  joined: boolean;
  pushTimer: ReturnType<typeof setTimeout> | null;
  /** The store's state when it and the shared document last agreed (after a push or a remote change). */
  base: SharedState | null;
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

const agreed = (s: Session) => {
  s.base = s.store.getState() as SharedState;
};

/** Writes what the store changed since it last agreed with the shared document. */
function push(s: Session): void {
  pushLocalToShared(s.store, s.base ?? undefined);
  agreed(s);
}

function flushPush(s: Session): void {
  if (s.pushTimer === null) return;
  clearTimeout(s.pushTimer);
  s.pushTimer = null;
  if (s.joined) push(s);
}

/** A remote change: the store's own pending changes go first, then the shared state comes back. */
function applyRemote(s: Session): void {
  if (s.pushTimer !== null) {
    clearTimeout(s.pushTimer);
    s.pushTimer = null;
    pushLocalToShared(s.store, s.base ?? undefined);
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
  ignoreFailure(() => ending.provider.disconnect());
  ignoreFailure(() => ending.provider.destroy());
  ignoreFailure(() => ending.provider.awareness.destroy());
  ignoreFailure(() => ending.doc.destroy());
  attachSharedDoc(ending.store, null);
  presenceStore.getState().clear();
  notifyCollabStatus();
}

/** Merges one field into the local awareness state while a connection exists. */
export function setAwarenessField(key: string, value: unknown): void {
  if (!session) return;
  const awareness = session.provider.awareness;
  awareness.setLocalState({ ...(awareness.getLocalState() ?? {}), [key]: value });
}

function openProvider(s: Session, accessToken: string, carried: Record<string, unknown> | null = null): WebsocketProvider {
  // The room is one path segment: ids come from files and answers.
  const provider = new WebsocketProvider(collabServerUrl(), encodeURIComponent(s.projectId), s.doc, {
    params: { token: accessToken },
  });
  const current = () => session === s && s.provider === provider;
  const awareness = provider.awareness;
  if (carried) {
    awareness.setLocalState(carried);
  } else if (rememberedUser) {
    const state = awarenessStateOf(rememberedUser);
    awareness.setLocalState(state);
    presenceStore.getState().setLocalUserId(state.userId as string);
  }
  awareness.on('change', () => {
    if (current()) presenceStore.getState().updateFromAwareness(awareness.getStates() as Map<number, Record<string, unknown>>);
  });
  provider.on('status', ({ status }) => {
    if (!current()) return;
    if (status === 'connected') lastError = null;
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
      joinSharedDoc(s.store, guarded);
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

/**
 * Opens the live connection for a cloud project, ending any other one first. The user, when given,
 * is remembered for later connections that give none.
 */
export function connectCollab(
  store: CollabDocumentStore,
  projectId: string,
  accessToken: string,
  user?: CollabUser | null,
): void {
  disconnectCollab();
  if (user) rememberedUser = user;
  refreshAttempts = 0;
  reconnects = 0;
  lastError = null;
  const doc = new Y.Doc();
  attachSharedDoc(store, doc);
  const s: Session = {
    projectId, store, doc, joined: false, pushTimer: null, base: null, changes: trackSharedChanges(doc),
    provider: undefined as unknown as WebsocketProvider,
    unsubscribe: () => {},
  };
  session = s;
  s.unsubscribe = store.subscribe((state, prev) => {
    if (echoGuard || session !== s) return;
    const next = state as Record<string, unknown>;
    const before = prev as Record<string, unknown>;
    if (!sharedKeys.some((k) => next[k] !== before[k])) return;
    if (s.pushTimer !== null) clearTimeout(s.pushTimer);
    s.pushTimer = setTimeout(() => {
      s.pushTimer = null;
      if (s.joined && session === s) push(s);
    }, pushDelayMs);
  });
  doc.on('update', (_update: Uint8Array, origin: unknown) => {
    if (origin !== localOrigin && s.joined && session === s) applyRemote(s);
  });
  s.provider = openProvider(s, accessToken);
  notifyCollabStatus();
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
  const carried = old.awareness.getLocalState();
  // The old provider must not report on the new socket's behalf.
  s.provider = undefined as unknown as WebsocketProvider;
  ignoreFailure(() => old.destroy());
  ignoreFailure(() => old.awareness.destroy());
  s.provider = openProvider(s, token, carried);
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
