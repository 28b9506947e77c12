// The document store operations of Mindful and Brainstorm: placing a thought under its topic
// branch, growing branches from a brainstorm answer, and correcting a thought's emotion or topic.
// Each records one history step, then publishes a new tree that copies only the changed paths.
import type { MindMapNode, NodeStyle } from '../document/records';
import { createNode, defaultNodeStyle, findNode, findNodeByText, findParent } from '../document/tree';
import { updateNode } from '../document/edit';
import { emotionColors } from './lexicon';
import { isRecord } from './service';

/** What these operations need of the document store. */
export interface MindfulHostState {
  root: MindMapNode;
  _pushHistory(): void;
}
type Get = () => MindfulHostState;
type Set = (partial: { root?: MindMapNode; selectedNodeId?: string | null }) => void;

export const emotionKeys = ['joyful', 'calm', 'anxious', 'frustrated', 'sad', 'hopeful', 'neutral'];

export const brainstormColors = ['#4a9eff', '#34d399', '#fbbf24', '#f472b6', '#a78bfa', '#fb923c', '#e879f9'];

/** A coloured branch: the topic branches of Mindful and the new branches of Brainstorm. */
export function branchStyle(background: string): NodeStyle {
  return { ...defaultNodeStyle(), backgroundColor: background, textColor: '#ffffff' };
}

/** A thought with an emotion colour: that border and the node view's defaults for everything else. */
function emotionStyle(colour: string): NodeStyle {
  return { backgroundColor: null, textColor: null, borderColor: colour, shape: null, fontSize: null };
}

export interface MindfulOperations {
  /**
   * Appends a thought to its topic branch, creating the branch when there is none; with
   * `topicNodeId` the thought goes into that branch of the root, else into the first branch with
   * the topic's text. Selects the thought.
   */
  addMindfulThought(sentence: string, topicText: string, topicColour: string, emotion?: string | null, topicNodeId?: string | null): { thoughtId: string; topicNodeId: string };
  /** Adds the answer's extensions and branches under the parent; the ids made, or [] without the parent. */
  addBrainstormResult(parentId: string | null | undefined, answer: unknown): string[];
  updateNodeEmotion(nodeId: string, emotion: string | null): void;
  moveNodeToTopic(nodeId: string, topicText: string): void;
}

declare module '../document/store' {
  interface DocumentOperations extends MindfulOperations {}
}

const textOf = (entry: unknown): string | null => (isRecord(entry) && typeof entry.text === 'string' ? entry.text : null);
const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export function createMindfulOperations(get: Get, set: Set): MindfulOperations {
  return {
    addMindfulThought(sentence, topicText, topicColour, emotion, topicNodeId) {
      get()._pushHistory();
      const root = get().root;
      const colour = emotion ? emotionColors.get(emotion) : undefined;
      const thought = createNode(sentence, colour ? { markers: [emotion!], style: emotionStyle(colour) } : {});
      const children = root.children.slice();
      let index = topicNodeId ? children.findIndex((c) => c.id === topicNodeId) : -1;
      if (index < 0) index = children.findIndex((c) => c.text === topicText);
      let branch: MindMapNode;
      if (index < 0) {
        branch = createNode(topicText, { style: branchStyle(topicColour), children: [thought] });
        children.push(branch);
      } else {
        const old = children[index];
        branch = { ...old, collapsed: false, children: [...old.children, thought] };
        children[index] = branch;
      }
      set({ root: { ...root, children }, selectedNodeId: thought.id });
      return { thoughtId: thought.id, topicNodeId: branch.id };
    },

    addBrainstormResult(parentId, answer) {
      get()._pushHistory();
      const pid = parentId || 'root';
      let tree = get().root;
      if (!findNode(tree, pid)) return [];
      const made: string[] = [];
      const plain = (text: string) => {
        const node = createNode(text);
        made.push(node.id);
        return node;
      };
      let counter = findNode(tree, pid)!.children.length;
      const branch = (text: string, children: unknown[]) => {
        const node = createNode(text, { style: branchStyle(brainstormColors[counter % brainstormColors.length]) });
        counter++;
        made.push(node.id);
        node.children = children.map(textOf).filter((t): t is string => t !== null).map(plain);
        return node;
      };
      const append = (id: string, nodes: MindMapNode[]) => {
        tree = updateNode(tree, id, (n) => {
          n.children = [...n.children, ...nodes];
          n.collapsed = false;
        });
      };
      tree = updateNode(tree, pid, (n) => void (n.collapsed = false));

      const body = isRecord(answer) ? answer : {};
      for (const entry of listOf(body.extend)) {
        if (!isRecord(entry) || typeof entry.match !== 'string') continue;
        const target = findNodeByText(tree, entry.match.toLowerCase().trim());
        if (target) {
          const children = listOf(entry.children).map(textOf).filter((t): t is string => t !== null);
          append(target.id, children.map(plain));
        } else {
          append(pid, [branch(entry.match, listOf(entry.children))]);
        }
      }
      for (const entry of listOf(body.branches)) {
        const text = textOf(entry);
        if (text !== null) append(pid, [branch(text, listOf((entry as Record<string, unknown>).children))]);
      }
      set({ root: tree });
      return made;
    },

    updateNodeEmotion(nodeId, emotion) {
      get()._pushHistory();
      const root = get().root;
      const next = updateNode(root, nodeId, (n) => {
        const markers = (Array.isArray(n.markers) ? n.markers : []).filter((m) => !emotionKeys.includes(m));
        if (emotion && emotion !== 'neutral') markers.push(emotion);
        n.markers = markers;
        n.style = { ...(n.style ?? defaultNodeStyle()), borderColor: (emotion && emotionColors.get(emotion)) || null };
      });
      if (next !== root) set({ root: next });
    },

    moveNodeToTopic(nodeId, topicText) {
      get()._pushHistory();
      const root = get().root;
      const parent = findParent(root, nodeId);
      if (!parent) return;
      const node = parent.children.find((c) => c.id === nodeId)!;
      const detached = updateNode(root, parent.id, (p) => void (p.children = p.children.filter((c) => c !== node)));
      const target = detached.children.find((c) => c.text === topicText);
      if (!target) return;
      const moved = updateNode(detached, target.id, (t) => {
        t.children = [...t.children, node];
        t.collapsed = false;
      });
      set({ root: moved, selectedNodeId: node.id });
    },
  };
}

/** The text of the root child that is the node or holds it; null for "", the root, or a stray id. */
export function topicOfNode(root: MindMapNode, nodeId: string | null | undefined): string | null {
  return topicBranchOf(root, nodeId)?.text ?? null;
}

/** The root child that is the node or holds it. */
export function topicBranchOf(root: MindMapNode, nodeId: string | null | undefined): MindMapNode | null {
  if (!nodeId || nodeId === 'root' || nodeId === root.id) return null;
  return root.children.find((c) => c.id === nodeId || containsNode(c, nodeId)) ?? null;
}

/** Whether any descendant of the node has that id. */
export function containsNode(node: MindMapNode, id: string): boolean {
  for (const child of node.children) if (child.id === id || containsNode(child, id)) return true;
  return false;
}
