// The writing session of Mindful mode: a log, in memory only, of every thought captured, which the
// question panel reads. The map's undo, deletes and project changes never touch it. Every change
// builds a new session record, put both into `activeSession` and in place of its copy in `sessions`.
import { createStore } from 'zustand/vanilla';
import { newId } from '../document/tree';

export interface Thought {
  id: string;
  sentence: string;
  topic: string;
  subCluster: null;
  score: number;
  matchedWords: string[];
  parentId: string | null;
  createdAt: number;
  /** False when its placement was dropped because another project opened while it waited. */
  placed: boolean;
}

export interface ThoughtConnection { id: string; fromId: string; toId: string; label: string }

export interface MindfulSession {
  id: string;
  createdAt: number;
  mode: string;
  label: string;
  nodes: Thought[];
  connections: ThoughtConnection[];
}

export interface MindfulSessionState {
  activeSession: MindfulSession | null;
  sessions: MindfulSession[];
  createSession(mode?: string, label?: string): MindfulSession;
  addNode(sentence: string, topic: string, score: number, matchedWords?: string[], placed?: boolean): Thought | null;
  reclassifyNode(thoughtId: string, topic: string): void;
  addConnection(fromId: string, toId: string, label?: string): ThoughtConnection | null;
  splitNode(id: string, sentence1: string, sentence2: string, topic1?: string, topic2?: string, score1?: number, score2?: number): [Thought, Thought] | null;
  mergeNodes(id1: string, id2: string): Thought | null;
  nestNode(id: string, parentId: string): void;
  closeSession(): void;
  loadSession(id: string): MindfulSession | null;
  deleteSession(id: string): void;
  getTopicSummary(sessionId?: string): Map<string, number>;
  getNodesByTopic(topic: string): Thought[];
  getTopics(): string[];
}

export function createThought(sentence: string, topic: string, score: number, matchedWords: string[] = [], placed = true): Thought {
  return {
    id: newId(), sentence, topic, subCluster: null, score, matchedWords: [...matchedWords], parentId: null,
    createdAt: Date.now(), placed,
  };
}

export function createConnection(fromId: string, toId: string, label = ''): ThoughtConnection {
  return { id: newId(), fromId, toId, label };
}

export function createMindfulSessionStore() {
  return createStore<MindfulSessionState>()((set, get) => {
    /** Publishes a changed copy of the active session; does nothing without one. */
    const change = (edit: (s: MindfulSession) => MindfulSession | null) => {
      const active = get().activeSession;
      if (!active) return null;
      const next = edit(active);
      if (!next) return null;
      set({ activeSession: next, sessions: get().sessions.map((s) => (s.id === next.id ? next : s)) });
      return next;
    };

    return {
      activeSession: null,
      sessions: [],

      createSession(mode = 'mindful', label = 'My Thoughts') {
        const session: MindfulSession = { id: newId(), createdAt: Date.now(), mode, label, nodes: [], connections: [] };
        set({ activeSession: session, sessions: [...get().sessions, session] });
        return session;
      },

      addNode(sentence, topic, score, matchedWords = [], placed = true) {
        const thought = createThought(sentence, topic, score, matchedWords, placed);
        return change((s) => ({ ...s, nodes: [...s.nodes, thought] })) ? thought : null;
      },

      reclassifyNode(thoughtId, topic) {
        change((s) => ({ ...s, nodes: s.nodes.map((t) => (t.id === thoughtId ? { ...t, topic } : t)) }));
      },

      addConnection(fromId, toId, label = '') {
        const connection = createConnection(fromId, toId, label);
        return change((s) => ({ ...s, connections: [...s.connections, connection] })) ? connection : null;
      },

      splitNode(id, sentence1, sentence2, topic1, topic2, score1 = 0, score2 = 0) {
        let pair: [Thought, Thought] | null = null;
        change((s) => {
          const old = s.nodes.find((t) => t.id === id);
          if (!old) return null;
          pair = [createThought(sentence1, topic1 ?? old.topic, score1), createThought(sentence2, topic2 ?? old.topic, score2)];
          return {
            ...s,
            nodes: [...s.nodes.filter((t) => t.id !== id), ...pair],
            connections: s.connections.filter((c) => c.fromId !== id && c.toId !== id),
          };
        });
        return pair;
      },

      mergeNodes(id1, id2) {
        let merged: Thought | null = null;
        change((s) => {
          const a = s.nodes.find((t) => t.id === id1);
          const b = s.nodes.find((t) => t.id === id2);
          if (!a || !b) return null;
          // The union of both lists, each word once, in the order of first appearance.
          const words = [...new Set([...a.matchedWords, ...b.matchedWords])];
          merged = { ...a, sentence: `${a.sentence} ${b.sentence}`, matchedWords: words };
          return {
            ...s,
            nodes: [...s.nodes.filter((t) => t.id !== id1 && t.id !== id2), merged],
            connections: s.connections.filter((c) => c.fromId !== id2 && c.toId !== id2),
          };
        });
        return merged;
      },

      nestNode(id, parentId) {
        change((s) => ({ ...s, nodes: s.nodes.map((t) => (t.id === id ? { ...t, parentId } : t)) }));
      },

      closeSession() {
        set({ activeSession: null });
      },

      loadSession(id) {
        const found = get().sessions.find((s) => s.id === id);
        if (!found) return null;
        const copy = { ...found, nodes: [...found.nodes], connections: [...found.connections] };
        set({ activeSession: copy });
        return copy;
      },

      deleteSession(id) {
        set({
          sessions: get().sessions.filter((s) => s.id !== id),
          ...(get().activeSession?.id === id ? { activeSession: null } : {}),
        });
      },

      getTopicSummary(sessionId) {
        const session = sessionId === undefined ? get().activeSession : get().sessions.find((s) => s.id === sessionId);
        const summary = new Map<string, number>();
        for (const t of session?.nodes ?? []) summary.set(t.topic, (summary.get(t.topic) ?? 0) + 1);
        return summary;
      },

      getNodesByTopic(topic) {
        return (get().activeSession?.nodes ?? []).filter((t) => t.topic === topic);
      },

      getTopics() {
        return [...new Set((get().activeSession?.nodes ?? []).map((t) => t.topic))];
      },
    };
  });
}

export type MindfulSessionStore = ReturnType<typeof createMindfulSessionStore>;

/** The page's one session store. */
export const mindfulSessionStore = createMindfulSessionStore();
