// The live-collaboration half of the document store: joining the live session of the open cloud
// project (when a project is opened or someone signs in) and the services through which the core
// leaves that session, shares its selection and edit lock, and respects the locks of others.
import type { DocumentServices } from '../document/store';
import { getAuthStore } from '../account/getAuthStore';
import { pathId, serviceClient } from '../account/serviceClient';
import {
  connectCollab,
  disconnectCollab,
  getCollabProjectId,
  setAwarenessField,
  type CollabDocumentStore,
  type CollabUser,
} from './connection';
import { getLockedNodes } from './presenceStore';

/** What these operations read of the document store. */
export interface LiveHost extends CollabDocumentStore {
  getState(): { cloudProjectId: string | null; cloudSync: boolean; projectGeneration: number };
}

export interface LiveOperations {
  connectCurrentProject(accessToken: string | null | undefined): Promise<void>;
}

declare module '../document/store' {
  interface DocumentOperations extends LiveOperations {}
}

/** The live session's part of the services the core calls, for the store `host` gives. */
export function createLiveServices(host: () => LiveHost): Omit<DocumentServices, 'autosaves'> {
  return {
    leaveLive: () => disconnectCollab(),
    shareAwareness: (field, id) => setAwarenessField(field, id),
    lockedElsewhere: (id) => Object.prototype.hasOwnProperty.call(getLockedNodes(), id),
    openedCloudProject(cloudId) {
      const generation = host().getState().projectGeneration;
      void (async () => {
        const auth = (await getAuthStore()).getState();
        if (auth.isAuthenticated) {
          await serviceClient.get(`/projects/${pathId(cloudId)}`).catch(() => undefined);
        }
        const now = (await getAuthStore()).getState();
        // Connect only while the project that asked for it is still the open one.
        if (host().getState().projectGeneration !== generation) return;
        // Cloud sync may have been switched off while the request ran.
        if (now.accessToken && host().getState().cloudSync) {
          connectLive(host(), cloudId, now.accessToken, now.user);
        }
      })().catch(() => {});
    },
  };
}

export function createLiveOperations(host: () => LiveHost): LiveOperations {
  return {
    async connectCurrentProject(accessToken) {
      const s = host().getState();
      if (!s.cloudProjectId || !s.cloudSync || !accessToken) return;
      if (getCollabProjectId() === s.cloudProjectId) return;
      const id = s.cloudProjectId;
      const auth = (await getAuthStore().catch(() => null))?.getState();
      connectLive(host(), id, accessToken, auth?.user ?? null);
    },
  };
}

// A connection that cannot open leaves the project open without one.
function connectLive(store: CollabDocumentStore, projectId: string, token: string, user: unknown): void {
  try {
    connectCollab(store, projectId, token, user as CollabUser | null);
  } catch {
    // The connection reports its own state; nothing to do here.
  }
}
