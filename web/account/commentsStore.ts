// The open cloud project's comments: fetched when the comments panel opens and every 15 s while it
// stays open, added, resolved and deleted through the service. No operation raises: a failed
// request records its message in `error` and leaves the list as it was. An answer is applied only
// while the store still holds the project it was asked for.
import { createStore } from 'zustand/vanilla';
import { pathId, serviceClient } from './serviceClient';

export interface ProjectComment {
  id: string;
  node_id: string;
  text: string;
  resolved: boolean;
  user_id: string;
  user_name: string | null;
  user_avatar: string | null;
  created_at: string;
}

export const commentPollMs = 15_000;

export interface CommentsState {
  comments: ProjectComment[];
  loading: boolean;
  error: string | null;
  projectId: string | null;
  setProjectId(id: string | null): void;
  fetchComments(): Promise<void>;
  addComment(nodeId: string, text: string): Promise<ProjectComment | undefined>;
  updateComment(commentId: string, fields: Partial<ProjectComment>): Promise<void>;
  deleteComment(commentId: string): Promise<void>;
  resolveComment(commentId: string, resolved: boolean): Promise<void>;
  getCommentsForNode(nodeId: string): ProjectComment[];
  getCommentCounts(): Record<string, number>;
  getUnresolvedCount(): number;
  startPolling(): void;
  stopPolling(): void;
  clear(): void;
}

const textOrNull = (v: unknown) => (typeof v === 'string' ? v : null);

/**
 * A comment of a service answer, or null when it is not one: a record with an `id`, a text `node_id`
 * and a text `text`. Fields the panel only shows take their defaults when they have another kind.
 */
export function readComment(value: unknown): ProjectComment | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const c = value as Record<string, unknown>;
  if ((typeof c.id !== 'string' && typeof c.id !== 'number') || typeof c.node_id !== 'string' || typeof c.text !== 'string') {
    return null;
  }
  return {
    ...c,
    id: c.id as string,
    node_id: c.node_id,
    text: c.text,
    resolved: c.resolved === true,
    user_id: c.user_id as string,
    user_name: textOrNull(c.user_name),
    user_avatar: textOrNull(c.user_avatar),
    created_at: typeof c.created_at === 'string' ? c.created_at : '',
  };
}

/** The keys a change answer gives; an answer that is not a record gives none. */
const changedFields = (answer: unknown): Record<string, unknown> =>
  typeof answer === 'object' && answer !== null && !Array.isArray(answer) ? (answer as Record<string, unknown>) : {};

const readComments = (list: unknown): ProjectComment[] =>
  Array.isArray(list) ? list.map(readComment).filter((c): c is ProjectComment => c !== null) : [];

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** Unresolved comments per node id; nodes without any are absent. */
export function countUnresolved(comments: ProjectComment[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const c of comments) if (c.resolved !== true) counts[c.node_id] = (counts[c.node_id] ?? 0) + 1;
  return counts;
}

/** "just now", "5m ago", "3h ago", "2d ago". */
export function formatCommentAge(time: string, now = Date.now()): string {
  const minutes = Math.floor((now - Date.parse(time)) / 60_000);
  if (!(minutes >= 1)) return 'just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

export function createCommentsStore() {
  let pollTimer: ReturnType<typeof setInterval> | null = null;
  // Raised by every change of project, so an answer for the previous one (even of the same id) is dropped.
  let epoch = 0;

  return createStore<CommentsState>()((set, get) => {
    /** Runs `request` for the held project; `apply` only while the store still holds it. */
    const forProject = async <T,>(request: (base: string) => Promise<T>, apply: (answer: T) => void): Promise<boolean> => {
      const id = get().projectId;
      if (!id) return false;
      const asked = epoch;
      const still = () => asked === epoch && get().projectId === id;
      try {
        const answer = await request(`/projects/${pathId(id)}/comments`);
        if (!still()) return false;
        apply(answer);
        return true;
      } catch (err) {
        if (still()) set({ error: errorText(err) });
        return false;
      }
    };

    return {
      comments: [],
      loading: false,
      error: null,
      projectId: null,

      setProjectId(id) {
        get().stopPolling();
        epoch += 1;
        set({ projectId: id, comments: [], error: null, loading: false });
        if (id) void get().fetchComments();
      },

      async fetchComments() {
        if (!get().projectId) return;
        const asked = epoch;
        set({ loading: true });
        const ok = await forProject(
          (base) => serviceClient.get<unknown>(base),
          (list) => set({ comments: readComments(list), loading: false, error: null }),
        );
        if (!ok && asked === epoch) set({ loading: false });
      },

      async addComment(nodeId, text) {
        let added: ProjectComment | undefined;
        await forProject(
          (base) => serviceClient.post<unknown>(base, { nodeId, text }),
          (answer) => {
            const comment = readComment(answer);
            if (!comment) return;
            added = comment;
            set({ comments: [...get().comments, comment] });
          },
        );
        return added;
      },

      async updateComment(commentId, fields) {
        await forProject(
          (base) => serviceClient.patch<unknown>(`${base}/${pathId(commentId)}`, fields),
          (answer) => set({
            comments: get().comments.map((c) => (c.id === commentId ? readComment({ ...c, ...changedFields(answer) }) ?? c : c)),
          }),
        );
      },

      async deleteComment(commentId) {
        await forProject(
          (base) => serviceClient.delete(`${base}/${pathId(commentId)}`),
          () => set({ comments: get().comments.filter((c) => c.id !== commentId) }),
        );
      },

      resolveComment: (commentId, resolved) => get().updateComment(commentId, { resolved }),
      getCommentsForNode: (nodeId) => get().comments.filter((c) => c.node_id === nodeId),
      getCommentCounts: () => countUnresolved(get().comments),
      getUnresolvedCount: () => get().comments.filter((c) => c.resolved !== true).length,

      startPolling() {
        get().stopPolling();
        pollTimer = setInterval(() => void get().fetchComments(), commentPollMs);
      },

      stopPolling() {
        if (pollTimer !== null) clearInterval(pollTimer);
        pollTimer = null;
      },

      clear() {
        get().stopPolling();
        epoch += 1;
        set({ comments: [], loading: false, error: null, projectId: null });
      },
    };
  });
}

export type CommentsStore = ReturnType<typeof createCommentsStore>;

/** The page's one comments store. */
export const commentsStore = createCommentsStore();
