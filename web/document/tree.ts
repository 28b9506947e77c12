// Pure helpers over the node tree. None of them changes its arguments or keeps state.
import { customAlphabet } from 'nanoid';
import type { MindMapNode, NodeAction, NodeStyle, Relationship } from './records';

// nanoid's own 64-character alphabet, spelled out so ids never depend on a library default.
const idAlphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-';
const makeId = customAlphabet(idAlphabet);

/** A fresh random id: 10 characters for nodes and relationships, 8 for actions. */
export function newId(length = 10): string {
  return makeId(length);
}

export function defaultNodeStyle(): NodeStyle {
  return { backgroundColor: null, textColor: null, borderColor: null, shape: 'rounded-rect', fontSize: null };
}

export function createNode(text: string, overrides: Partial<MindMapNode> & Record<string, unknown> = {}): MindMapNode {
  const node: MindMapNode = {
    // An id given in the overrides replaces this one; drawing a random id for every node of a large
    // loaded map would cost more than reading it.
    id: 'id' in overrides ? '' : newId(),
    text,
    type: 'text',
    imageUrl: '',
    size: null,
    children: [],
    collapsed: false,
    notes: '',
    markers: [],
    formulas: {},
    vars: {},
    actions: [],
    style: defaultNodeStyle(),
  };
  // An overriding style replaces the whole record; it is not merged.
  return Object.assign(node, overrides);
}

/**
 * The node's actions that are action records. A script, a peer or an older file can leave other entries in
 * the list (null, a number, a list); every reader of actions passes over them.
 */
export function nodeActions(node: MindMapNode | null | undefined): NodeAction[] {
  const list: unknown = node?.actions;
  if (!Array.isArray(list)) return [];
  return list.every(isActionRecord) ? (list as NodeAction[]) : (list.filter(isActionRecord) as NodeAction[]);
}

function isActionRecord(entry: unknown): boolean {
  return typeof entry === 'object' && entry !== null && !Array.isArray(entry);
}

export function createDefaultRoot(): MindMapNode {
  return createNode('Central Topic', { id: 'root' });
}

/** First node with that id in pre-order, or null. */
export function findNode(tree: MindMapNode, id: string): MindMapNode | null {
  if (tree.id === id) return tree;
  for (const child of tree.children) {
    const found = findNode(child, id);
    if (found) return found;
  }
  return null;
}

/** The node holding a child with that id (each child is compared before its subtree is searched). */
export function findParent(tree: MindMapNode, id: string): MindMapNode | null {
  return pathToParent(tree, id)?.at(-1) ?? null;
}

/** The nodes from the top node down to `findParent`'s answer, or null: the path an edit of that parent copies. */
export function pathToParent(tree: MindMapNode, id: string): MindMapNode[] | null {
  return pathUpToParent(tree, id)?.reverse() ?? null;
}

/** `pathToParent` from the parent up, gathered as the search returns. */
function pathUpToParent(tree: MindMapNode, id: string): MindMapNode[] | null {
  for (const child of tree.children) {
    if (child.id === id) return [tree];
    const path = pathUpToParent(child, id);
    if (path) {
      path.push(tree);
      return path;
    }
  }
  return null;
}

/** First node in pre-order whose lower-cased, trimmed text equals the (already cleaned) search text. */
export function findNodeByText(tree: MindMapNode, search: string): MindMapNode | null {
  const text = typeof tree.text === 'string' ? tree.text : '';
  if (text.toLowerCase().trim() === search) return tree;
  for (const child of tree.children) {
    const found = findNodeByText(child, search);
    if (found) return found;
  }
  return null;
}

function isEmptyPlain(value: unknown): boolean {
  if (Array.isArray(value)) return value.length === 0;
  if (typeof value !== 'object' || value === null || Object.getPrototypeOf(value) !== Object.prototype) return false;
  for (const key in value) if (Object.hasOwn(value, key)) return false;
  return true;
}

function jsonCopy<T>(value: T, fallback: T): T {
  if (value === undefined || value === null) return fallback;
  // Most nodes hold no variables and no actions: no text round trip for those.
  if (isEmptyPlain(value)) return (Array.isArray(value) ? [] : {}) as T;
  const text = JSON.stringify(value);
  return text === undefined ? fallback : (JSON.parse(text) as T);
}

/**
 * Copy of one node whose lists and records are its own; its `children` is a new list of the same child
 * nodes (the subtree below is shared).
 */
export function copyNode(node: MindMapNode): MindMapNode {
  const size = node.size as MindMapNode['size'] | undefined;
  return {
    ...node,
    style: { ...(node.style ?? {}) } as NodeStyle,
    markers: Array.isArray(node.markers) ? [...node.markers] : [],
    formulas: { ...(node.formulas ?? {}) },
    vars: jsonCopy(node.vars, {}),
    actions: jsonCopy(node.actions, []),
    size: size ? { width: size.width, height: size.height } : null,
    children: Array.isArray(node.children) ? node.children.slice() : [],
  };
}

/** Deep copy of a node and its subtree; shares no list or record that an edit could change. */
export function cloneNode(node: MindMapNode): MindMapNode {
  const copy = copyNode(node);
  copy.children = copy.children.map(cloneNode);
  return copy;
}

/** The node's id followed by the ids of its descendants in pre-order. */
export function collectSubtreeIds(node: MindMapNode): string[] {
  const ids: string[] = [];
  const walk = (n: MindMapNode) => {
    ids.push(n.id);
    for (const child of n.children) walk(child);
  };
  walk(node);
  return ids;
}

export function subtreeIdSet(node: MindMapNode): Set<string> {
  return new Set(collectSubtreeIds(node));
}

/** How many nodes lie below the node, the node itself not counted. */
export function countDescendants(node: MindMapNode): number {
  let count = 0;
  for (const child of node.children) count += 1 + countDescendants(child);
  return count;
}

/** Rank of a marker key for priority sorting; lower ranks sort first. */
export const markerPriority: Readonly<Record<string, number>> = Object.freeze({
  'priority-1': 0,
  'priority-2': 1,
  'priority-3': 2,
  flag: 3,
  star: 4,
  heart: 5,
  check: 6,
  cross: 7,
  question: 8,
  info: 9,
  'progress-100': 10,
  'progress-75': 11,
  'progress-50': 12,
  'progress-25': 13,
  'progress-0': 14,
});

export const unlistedMarkerRank = 50;
export const noMarkerRank = 99;

export function priorityRank(node: MindMapNode): number {
  const markers = Array.isArray(node.markers) ? node.markers : [];
  if (markers.length === 0) return noMarkerRank;
  let best = Infinity;
  for (const key of markers) {
    const rank = Object.prototype.hasOwnProperty.call(markerPriority, key) ? markerPriority[key] : unlistedMarkerRank;
    if (rank < best) best = rank;
  }
  return best;
}

/** Node id to linked node ids; symmetric, and a pair linked twice stands twice in each list. */
export type LinkMap = Map<string, string[]>;

function addLink(links: LinkMap, from: string, to: string): void {
  const list = links.get(from);
  if (list) list.push(to);
  else links.set(from, [to]);
}

const markupCharacters = /[*_~`#[\]()>!]/g;

/** The name under which formulas refer to a node: its text without markup, trimmed, lower-cased. */
export function nodeNameKey(node: MindMapNode): string {
  const text = typeof node.text === 'string' ? node.text : '';
  return text.replace(markupCharacters, '').trim().toLowerCase();
}

const formulaReference = /\{([^}]+)\}/g;

/** Links of relationships alone, in list order. */
export function relationshipLinks(relationships: Relationship[]): LinkMap {
  const links: LinkMap = new Map();
  for (const rel of relationships) {
    addLink(links, rel.fromId, rel.toId);
    addLink(links, rel.toId, rel.fromId);
  }
  return links;
}

/** Links of relationships and of formula references by name. */
export function buildLinkMap(relationships: Relationship[], tree: MindMapNode): LinkMap {
  const links = relationshipLinks(relationships);

  const nameIndex = new Map<string, string>();
  const index = (n: MindMapNode) => {
    const key = nodeNameKey(n);
    if (key !== '') nameIndex.set(key, n.id);
    for (const child of n.children) index(child);
  };
  index(tree);

  const scan = (n: MindMapNode) => {
    if (n.formulas) {
      for (const formula of Object.values(n.formulas)) {
        if (typeof formula !== 'string' || formula === '') continue;
        for (const match of formula.matchAll(formulaReference)) {
          const target = nameIndex.get(match[1].trim().toLowerCase());
          if (target !== undefined && target !== n.id) {
            addLink(links, n.id, target);
            addLink(links, target, n.id);
          }
        }
      }
    }
    for (const child of n.children) scan(child);
  };
  scan(tree);
  return links;
}

/** Link-map entries leading from a node of A's subtree to a node of B's subtree, repeats counted. */
export function linkCountBetween(nodeA: MindMapNode, nodeB: MindMapNode, links: LinkMap): number {
  const inB = subtreeIdSet(nodeB);
  let count = 0;
  for (const x of collectSubtreeIds(nodeA)) {
    for (const y of links.get(x) ?? []) if (inB.has(y)) count++;
  }
  return count;
}

/**
 * Where a new node goes among siblings: the wanted position unless that would separate two linked
 * neighbours, else the nearest free gap, the later one first at each distance.
 */
export function findInsertIndex(siblings: MindMapNode[], wanted: number, links: LinkMap): number {
  const length = siblings.length;
  if (length === 0) return 0;
  if (wanted === 0 || wanted >= length) return wanted;
  const free = (gap: number) =>
    gap <= 0 || gap >= length || linkCountBetween(siblings[gap - 1], siblings[gap], links) === 0;
  if (free(wanted)) return wanted;
  for (let d = 1; d <= length; d++) {
    if (wanted + d <= length && free(wanted + d)) return wanted + d;
    if (wanted - d >= 0 && free(wanted - d)) return wanted - d;
  }
  return length;
}
