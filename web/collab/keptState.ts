// The state of each cloud project's shared document that this page last agreed on with the service,
// kept in the browser's indexed database (y-indexeddb) under the project's cloud id; the desktop web
// view keeps its database in the program's per-user data folder. It is taken at the moment the
// project itself is written locally (the web build's autosave, the desktop's file) and kept once that
// write succeeded, so the kept state and the local copy belong together: a connection joins from the kept state, and what the local copy changed
// since reaches the service as Yjs changes merged with the collaborators', instead of either side
// replacing the other. Without a database, or when it fails, nothing is kept and joins take the
// service's copy as before.
import * as Y from 'yjs';
import { IndexeddbPersistence } from 'y-indexeddb';

/** How long a join waits for the kept state before it goes on without it. */
export const keptStateWaitMs = 1000;

const databaseName = (projectId: string) => `tw-collab:${projectId}`;

/** The open kept document: one project at a time, the one the page works on. */
let open: { projectId: string; doc: Y.Doc; loaded: boolean; ready: Promise<boolean> } | null = null;

function openKept(projectId: string): NonNullable<typeof open> | null {
  if (open?.projectId === projectId) return open;
  if (typeof indexedDB === 'undefined') return null;
  if (open) open.doc.destroy();
  const doc = new Y.Doc();
  const entry = { projectId, doc, loaded: false, ready: Promise.resolve(false) };
  try {
    const persistence = new IndexeddbPersistence(databaseName(projectId), doc);
    entry.ready = persistence.whenSynced.then(() => (entry.loaded = true));
    // A database that cannot be opened fails the promise of its opening; nothing is kept then.
    (persistence as unknown as { _db: Promise<unknown> })._db.catch(() => undefined);
  } catch {
    // No database: nothing is kept.
  }
  open = entry;
  return entry;
}

const within = <T,>(promise: Promise<T>, ms: number, fallback: T) =>
  Promise.race([promise.catch(() => fallback), new Promise<T>((ok) => setTimeout(() => ok(fallback), ms))]);

/** The kept state of a project as one Yjs update, or null when none holds a project. */
export async function loadKeptState(projectId: string): Promise<Uint8Array | null> {
  const kept = openKept(projectId);
  if (!kept || !(await within(kept.ready, keptStateWaitMs, false))) return null;
  if (kept.doc.getMap('nodes').size === 0) return null;
  return Y.encodeStateAsUpdate(kept.doc);
}

/** The live connection's shared document, while it may be kept: it has joined, or started from a kept state. */
let live: { projectId: string; doc: Y.Doc; keepable(): boolean } | null = null;

export function setLiveSharedDoc(entry: typeof live): void {
  live = entry;
}

/**
 * The live shared document's state of this moment, for the project that is about to be written
 * locally: the returned function keeps it once the write has succeeded. Null when the project is not
 * the live one, or nothing can be kept.
 */
export function takeSharedState(projectId: string | null | undefined): (() => Promise<void>) | null {
  const source = live;
  if (!projectId || !source || source.projectId !== projectId || !source.keepable()) return null;
  const kept = openKept(projectId);
  if (!kept) return null;
  let update: Uint8Array;
  try {
    // Only what the kept state lacks, once it is loaded.
    update = kept.loaded
      ? Y.encodeStateAsUpdate(source.doc, Y.encodeStateVector(kept.doc))
      : Y.encodeStateAsUpdate(source.doc);
  } catch {
    return null;
  }
  return async () => {
    if (!(await kept.ready.catch(() => false)) || open !== kept) return;
    try {
      Y.applyUpdate(kept.doc, update);
    } catch {
      // A kept document that cannot take the update keeps what it had.
    }
  };
}
