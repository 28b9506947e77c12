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

/** The colour of a collaborator, chosen by their user id. */
export const presenceColors = [
  '#ff6b6b', '#4ecdc4', '#45b7d1', '#f9ca24', '#a55eea', '#26de81', '#fd9644', '#778ca3', '#fc5c65', '#2bcbba',
] as const;

export function presenceColorIndex(userId: string): number {
  let sum = 0;
  for (let i = 0; i < userId.length; i++) sum += userId.charCodeAt(i);
  return sum % presenceColors.length;
}

const textOrNull = (v: unknown): string | null => (typeof v === 'string' ? v : null);

export interface PresenceState {
  /** Awareness client id to user; integer keys keep the ascending client order. */
  remoteUsers: Record<number, RemoteUser>;
  localUserId: string | null;
  setLocalUserId(id: string | null): void;
  /** Rebuilds `remoteUsers` from every awareness state, leaving out states without a user and our own. */
  updateFromAwareness(states: Map<number, Record<string, unknown>>): void;
  /** Node id to the collaborator holding its edit lock; the later user wins for a node locked twice. */
  getLockedNodes(): Record<string, LockedNode>;
  getRemoteUsersList(): Pick<RemoteUser, 'userId' | 'userName' | 'avatarUrl' | 'color'>[];
  clear(): void;
}

export const presenceStore = createStore<PresenceState>()((set, get) => ({
  remoteUsers: {},
  localUserId: null,
  setLocalUserId: (id) => set({ localUserId: id }),
  updateFromAwareness: (states) => {
    const local = get().localUserId;
    const remoteUsers: Record<number, RemoteUser> = {};
    for (const [clientId, state] of states) {
      const userId = state?.userId;
      if (typeof userId !== 'string' || userId === '' || userId === local) continue;
      remoteUsers[clientId] = {
        userId,
        userName: typeof state.userName === 'string' ? state.userName : '',
        avatarUrl: textOrNull(state.avatarUrl),
        lockedNodeId: textOrNull(state.lockedNodeId),
        selectedNodeId: textOrNull(state.selectedNodeId),
        color: presenceColors[presenceColorIndex(userId)],
      };
    }
    set({ remoteUsers });
  },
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
