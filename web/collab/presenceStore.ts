// Who else is connected to the live project: their selections, edit locks and colours.
import { createStore } from 'zustand/vanilla';

export interface RemoteUser {
  userId: string;
  userName: string;
  avatarUrl: string | null;
  lockedNodeId: string | null;
  selectedNodeId: string | null;
  color: string;
}

export interface LockedNode {
  userName: string;
  color: string;
}

export interface PresenceState {
  /** Awareness client id to user; integer keys keep the ascending client order. */
  remoteUsers: Record<number, RemoteUser>;
  localUserId: string | null;
  setLocalUserId(id: string | null): void;
  /** Node id to the collaborator holding its edit lock; the later user wins for a node locked twice. */
  getLockedNodes(): Record<string, LockedNode>;
  getRemoteUsersList(): Pick<RemoteUser, 'userId' | 'userName' | 'avatarUrl' | 'color'>[];
  clear(): void;
}

export const presenceStore = createStore<PresenceState>()((set, get) => ({
  remoteUsers: {},
  localUserId: null,
  setLocalUserId: (id) => set({ localUserId: id }),
  getLockedNodes: () => {
    const locked: Record<string, LockedNode> = {};
    for (const user of Object.values(get().remoteUsers)) {
      if (user.lockedNodeId) locked[user.lockedNodeId] = { userName: user.userName, color: user.color };
    }
    return locked;
  },
  getRemoteUsersList: () =>
    Object.values(get().remoteUsers).map(({ userId, userName, avatarUrl, color }) => ({
      userId,
      userName,
      avatarUrl,
      color,
    })),
  clear: () => set({ remoteUsers: {}, localUserId: null }),
}));

export function getLockedNodes(): Record<string, LockedNode> {
  return presenceStore.getState().getLockedNodes();
}
