// The page's single live collaboration connection. The shared-document wiring (socket, sync and
// awareness) lives behind `CollabConnection`; while none is open every operation here is a no-op.
import { presenceStore } from './presenceStore';

export type CollabStatus = 'disconnected' | 'connecting' | 'connected' | 'error';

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

interface CollabConnection {
  projectId: string;
  setAwarenessField(key: string, value: unknown): void;
  /** Cancels the pending push, ends the store subscription, closes the socket and the shared document. */
  destroy(): void;
}

let connection: CollabConnection | null = null;
let status: CollabStatus = 'disconnected';
const statusListeners = new Set<(status: CollabStatus) => void>();

export function getCollabProjectId(): string | null {
  return connection ? connection.projectId : null;
}

export function getCollabStatus(): CollabStatus {
  return status;
}

export function notifyCollabStatus(): void {
  for (const listener of statusListeners) listener(status);
}

export function subscribeCollabStatus(listener: (status: CollabStatus) => void): () => void {
  statusListeners.add(listener);
  listener(status);
  return () => {
    statusListeners.delete(listener);
  };
}

/** Ends the live connection, if there is one; without a connection nothing happens. */
export function disconnectCollab(): void {
  if (!connection) return;
  const ending = connection;
  connection = null;
  try {
    ending.destroy();
  } catch {
    // A provider that fails to close is gone all the same.
  }
  presenceStore.getState().clear();
  status = 'disconnected';
  notifyCollabStatus();
}

/** Merges one field into the local awareness state while a connection exists. */
export function setAwarenessField(key: string, value: unknown): void {
  connection?.setAwarenessField(key, value);
}

/**
 * Opens the live connection for a cloud project. The shared-document transport is not part of
 * this build yet, so after ending any previous connection it refuses with an error; callers
 * treat that like an unreachable service and keep the project open without a live connection.
 */
export function connectCollab(
  _store: CollabDocumentStore,
  _projectId: string,
  _accessToken: string,
  _user?: CollabUser | null,
): void {
  disconnectCollab();
  throw new Error('Live collaboration is not available in this build');
}
