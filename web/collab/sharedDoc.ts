// The layout of a live project's shared Yjs document and the two-way mapping between it and the
// document store. `pushLocalToShared` writes what differs from the store into the shared document (one
// transaction, origin "local"); `applySharedToLocal` rebuilds the store's tree and the other shared
// parts from it. Both work on the whole document; peer data of an unexpected shape takes defaults,
// and references that repeat or loop are cut, so neither ever throws on a peer's data.
import * as Y from 'yjs';
import type {
  AnchorOverrides,
  Boundary,
  ManualPositions,
  MindMapNode,
  NodeSize,
  NodeStyle,
  Relationship,
} from '../document/records';

/** Transaction origin of every write that the store's own push makes. */
export const localOrigin = 'local';

export const defaultSharedRootId = 'root';
export const defaultSharedProjectName = 'Untitled Mind Map';

const styleKeys = ['backgroundColor', 'textColor', 'borderColor', 'shape', 'fontSize'] as const;

/** One node as a flat record: the node's fields without `children`, plus its place in the tree. */
export interface SharedNodeRecord {
  id: string;
  text: string;
  type: string;
  imageUrl: string;
  size: NodeSize | null;
  parentId: string | null;
  collapsed: boolean;
  notes: string;
  childrenIds: string[];
  markers: string[];
  style: Partial<NodeStyle>;
  [key: string]: unknown;
}

/** What the mapping reads from and writes to: the store's shared parts. */
export interface SharedState {
  root: MindMapNode;
  projectName: string;
  manualPositions?: ManualPositions;
  anchorOverrides?: AnchorOverrides;
  relationships?: Relationship[];
  boundaries?: Boundary[];
}

export interface MappedStore {
  getState(): unknown;
  setState(partial: Record<string, unknown>): void;
}

/** Keys that have their own comparison in a push; every other field is compared by value. */
const layoutKeys = new Set(['id', 'text', 'type', 'imageUrl', 'size', 'parentId', 'collapsed', 'notes',
  'childrenIds', 'markers', 'style']);

const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

export function sharedMapToObject(map: Y.Map<unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  map.forEach((value, key) => {
    if (value instanceof Y.Map) out[key] = sharedMapToObject(value);
    else if (value instanceof Y.Array) out[key] = value.toArray();
    else out[key] = value;
  });
  return out;
}

export function fillSharedMap(obj: Record<string, unknown>, map: Y.Map<unknown>): Y.Map<unknown> {
  for (const [key, value] of Object.entries(obj)) {
    if (value === undefined) continue;
    if (Array.isArray(value)) {
      const arr = new Y.Array<unknown>();
      arr.push(value);
      map.set(key, arr);
    } else if (isPlainObject(value)) {
      map.set(key, fillSharedMap(value, new Y.Map()));
    } else {
      map.set(key, value);
    }
  }
  return map;
}

/** One node as a flat record, with the defaults of the shared layout. */
function nodeRecord(node: MindMapNode, parentId: string | null): SharedNodeRecord {
  const { children, ...rest } = node;
  const kids = Array.isArray(children) ? children : [];
  return {
    ...rest,
    id: node.id,
    text: node.text ?? '',
    type: node.type || 'text',
    imageUrl: node.imageUrl ?? '',
    size: node.size ?? null,
    parentId,
    collapsed: !!node.collapsed,
    notes: node.notes ?? '',
    childrenIds: kids.map((c) => c.id),
    markers: Array.isArray(node.markers) ? node.markers.slice() : [],
    style: { ...(node.style ?? {}) },
  };
}

/** Every node of a tree by id, with its parent's id; the first place of a node wins. */
function indexTree(root: MindMapNode): Map<string, { node: MindMapNode; parentId: string | null }> {
  const index = new Map<string, { node: MindMapNode; parentId: string | null }>();
  const visit = (node: MindMapNode, parentId: string | null) => {
    if (index.has(node.id)) return;
    index.set(node.id, { node, parentId });
    for (const child of Array.isArray(node.children) ? node.children : []) visit(child, node.id);
  };
  visit(root, null);
  return index;
}

export function flattenTree(root: MindMapNode): Map<string, SharedNodeRecord> {
  const flat = new Map<string, SharedNodeRecord>();
  for (const [id, { node, parentId }] of indexTree(root)) flat.set(id, nodeRecord(node, parentId));
  return flat;
}

export function createSharedNode(nodes: Y.Map<unknown>, id: string, record: SharedNodeRecord): Y.Map<unknown> {
  const map = new Y.Map<unknown>();
  map.set('id', id);
  map.set('text', record.text ?? '');
  map.set('type', record.type || 'text');
  map.set('imageUrl', record.imageUrl ?? '');
  map.set('size', record.size ?? null);
  map.set('parentId', record.parentId ?? null);
  map.set('collapsed', !!record.collapsed);
  map.set('notes', record.notes ?? '');
  const children = new Y.Array<string>();
  children.push(record.childrenIds ?? []);
  map.set('childrenIds', children);
  const markers = new Y.Array<string>();
  markers.push(record.markers ?? []);
  map.set('markers', markers);
  const src = record.style ?? {};
  const style = fillSharedMap({
    ...src,
    backgroundColor: src.backgroundColor ?? null,
    textColor: src.textColor ?? null,
    borderColor: src.borderColor ?? null,
    shape: src.shape ?? 'rounded-rect',
    fontSize: src.fontSize ?? null,
  }, new Y.Map());
  map.set('style', style);
  for (const [k, v] of Object.entries(record)) {
    if (!layoutKeys.has(k) && v !== undefined) map.set(k, v);
  }
  nodes.set(id, map);
  return map;
}

const json = (v: unknown) => JSON.stringify(v ?? null);

function readList(value: unknown): unknown[] {
  if (value instanceof Y.Array) return value.toArray();
  if (Array.isArray(value)) return value;
  return [];
}

function readObject(value: unknown): Record<string, unknown> {
  if (value instanceof Y.Map) return sharedMapToObject(value);
  if (isPlainObject(value)) return value;
  return {};
}

/** The node under `id` read from its node map, its children built with `build`. */
function readNode(map: Y.Map<unknown>, id: string, build: (id: string) => MindMapNode | null): MindMapNode {
  const node: Record<string, unknown> = { formulas: {}, vars: {}, actions: [] };
  map.forEach((value, key) => {
    if (layoutKeys.has(key)) return;
    node[key] = value instanceof Y.Map ? sharedMapToObject(value) : value instanceof Y.Array ? value.toArray() : value;
  });
  const text = map.get('text');
  const type = map.get('type');
  const imageUrl = map.get('imageUrl');
  const size = map.get('size');
  const notes = map.get('notes');
  node.id = typeof map.get('id') === 'string' ? map.get('id') : id;
  node.text = typeof text === 'string' ? text : '';
  node.type = typeof type === 'string' && type ? type : 'text';
  node.imageUrl = typeof imageUrl === 'string' ? imageUrl : '';
  node.size = isPlainObject(size) ? size : null;
  node.notes = typeof notes === 'string' ? notes : '';
  node.collapsed = !!map.get('collapsed');
  node.markers = readList(map.get('markers')).filter((m) => typeof m === 'string');
  node.style = readObject(map.get('style'));
  const children: MindMapNode[] = [];
  for (const childId of readList(map.get('childrenIds'))) {
    if (typeof childId !== 'string') continue;
    const child = build(childId);
    if (child) children.push(child);
  }
  node.children = children;
  return node as MindMapNode;
}

/**
 * The tree under `rootId`, each node placed once (first in pre-order); null without that node. Given the
 * previous tree and the ids whose node maps changed since it was built, every other node is taken from
 * the previous tree, and kept as the same object when nothing under it changed.
 */
export function buildTreeFromShared(
  nodes: Y.Map<unknown>, rootId: string, previous?: { root: MindMapNode; changed: Set<string> },
): MindMapNode | null {
  const placed = new Set<string>();
  const before = new Map<string, MindMapNode>();
  if (previous) {
    const walk = (n: MindMapNode) => { before.set(n.id, n); n.children.forEach(walk); };
    walk(previous.root);
  }
  const build = (id: string): MindMapNode | null => {
    if (placed.has(id)) return null;
    const old = previous && !previous.changed.has(id) ? before.get(id) : undefined;
    if (old && old.id === id) {
      placed.add(id);
      const children: MindMapNode[] = [];
      for (const c of old.children) {
        const child = build(c.id);
        if (child) children.push(child);
      }
      const same = children.length === old.children.length && children.every((c, i) => c === old.children[i]);
      return same ? old : { ...old, children };
    }
    const map = nodes.get(id);
    if (!(map instanceof Y.Map)) return null;
    placed.add(id);
    return readNode(map, id, build);
  };
  return build(rootId);
}

/** What changed in a shared document since the last `take`: node ids, and the other entries by name. */
export interface SharedChanges {
  nodeIds: Set<string>;
  entries: Set<string>;
}

/** Records every change of the shared document, so a store update rebuilds only what changed. */
export function trackSharedChanges(doc: Y.Doc): { take(): SharedChanges } {
  let changes: SharedChanges = { nodeIds: new Set(), entries: new Set() };
  const nodes = doc.getMap('nodes');
  nodes.observeDeep((events) => {
    for (const e of events) {
      if (e.target === nodes) (e as Y.YMapEvent<unknown>).keysChanged.forEach((k) => changes.nodeIds.add(k));
      else if (typeof e.path[0] === 'string') changes.nodeIds.add(e.path[0]);
    }
  });
  for (const name of ['meta', 'manualPositions', 'anchorOverrides']) {
    doc.getMap(name).observeDeep(() => changes.entries.add(name));
  }
  for (const name of ['relationships', 'boundaries']) doc.getArray(name).observeDeep(() => changes.entries.add(name));
  return {
    take() {
      const taken = changes;
      changes = { nodeIds: new Set(), entries: new Set() };
      return taken;
    },
  };
}

/** The shared document each store writes to; created by the live connection, one per connection. */
const sharedDocs = new WeakMap<object, Y.Doc>();

export function attachSharedDoc(store: object, doc: Y.Doc | null): void {
  if (doc) sharedDocs.set(store, doc);
  else sharedDocs.delete(store);
}

export function getSharedDoc(store: object): Y.Doc | null {
  return sharedDocs.get(store) ?? null;
}

/**
 * Writes a node's fields that differ from its shared map. With `base` (the node as last synchronised),
 * only the fields the store changed since then are written, so a collaborator's change of another field
 * that arrived meanwhile stays.
 */
function updateNodeMap(map: Y.Map<unknown>, rec: SharedNodeRecord, base?: SharedNodeRecord): void {
  const changed = (key: string) => !base || json(rec[key]) !== json(base[key]);
  for (const key of ['text', 'collapsed', 'notes', 'type', 'imageUrl', 'parentId'] as const) {
    if (changed(key) && map.get(key) !== rec[key]) map.set(key, rec[key]);
  }
  if (changed('size') && json(map.get('size')) !== json(rec.size)) map.set('size', rec.size);
  for (const key of ['childrenIds', 'markers'] as const) {
    const arr = map.get(key);
    if (!(arr instanceof Y.Array) || !changed(key)) continue;
    let next: unknown[] = rec[key];
    if (base) {
      // Entries a collaborator added meanwhile stay, after ours.
      const known = new Set<unknown>([...base[key], ...next]);
      next = [...next, ...arr.toArray().filter((v) => !known.has(v))];
    }
    if (json(arr.toArray()) !== json(next)) {
      arr.delete(0, arr.length);
      arr.push(next);
    }
  }
  const style = map.get('style');
  if (style instanceof Y.Map) {
    for (const key of styleKeys) {
      const local = rec.style[key] ?? null;
      if ((!base || (base.style[key] ?? null) !== local) && style.get(key) !== local) style.set(key, local);
    }
  }
  for (const [key, value] of Object.entries(rec)) {
    if (layoutKeys.has(key) || !changed(key)) continue;
    const shared = map.get(key);
    if (value === undefined) {
      if (map.has(key)) map.delete(key);
    } else if (json(shared instanceof Y.AbstractType ? shared.toJSON() : shared) !== json(value)) {
      map.set(key, value);
    }
  }
  // A field the node no longer has (its progress removed) leaves the shared node too.
  for (const key of Array.from(map.keys())) {
    if (!layoutKeys.has(key) && !(key in rec) && (!base || key in base)) map.delete(key);
  }
}

function pushList(shared: Y.Array<unknown>, local: object[]): void {
  const current = shared.toArray().map((v) => (v instanceof Y.Map ? sharedMapToObject(v) : v));
  if (json(current) === json(local)) return;
  shared.delete(0, shared.length);
  shared.push(local.map((item) => fillSharedMap(item as Record<string, unknown>, new Y.Map())));
}

function pushEntries(shared: Y.Map<unknown>, local: Record<string, object>, base: Record<string, object> | null): void {
  for (const key of Array.from(shared.keys())) {
    if (!(key in local) && (!base || key in base)) shared.delete(key);
  }
  for (const [key, value] of Object.entries(local)) {
    if (base && json(base[key]) === json(value)) continue;
    const entry = shared.get(key);
    if (!(entry instanceof Y.Map) || json(sharedMapToObject(entry)) !== json(value)) {
      shared.set(key, fillSharedMap(value as Record<string, unknown>, new Y.Map()));
    }
  }
}

/**
 * Writes the store's state into its shared document, changing only what differs. Given `base`, the
 * state the store and the shared document last agreed on, only what the store changed since then is
 * written: remote changes that arrived while a push was pending are kept, not overwritten.
 */
export function pushLocalToShared(store: MappedStore, base?: SharedState): void {
  const doc = getSharedDoc(store);
  if (!doc) return;
  const s = store.getState() as SharedState;
  // With a base, a node that is the same object at the same place as in the base is unchanged (edits
  // copy what they change), so only the changed nodes are compared.
  const local = indexTree(s.root);
  const before = base ? indexTree(base.root) : null;
  doc.transact(() => {
    const meta = doc.getMap<unknown>('meta');
    if (meta.get('rootId') !== s.root.id && (!base || base.root.id !== s.root.id)) meta.set('rootId', s.root.id);
    if (meta.get('projectName') !== s.projectName && (!base || base.projectName !== s.projectName)) {
      meta.set('projectName', s.projectName);
    }

    const nodes = doc.getMap<unknown>('nodes');
    if (before) {
      for (const id of before.keys()) if (!local.has(id) && nodes.has(id)) nodes.delete(id);
    } else {
      for (const id of Array.from(nodes.keys())) if (!local.has(id)) nodes.delete(id);
    }
    for (const [id, { node, parentId }] of local) {
      const was = before?.get(id);
      if (was && was.node === node && was.parentId === parentId) continue;
      const rec = nodeRecord(node, parentId);
      const baseRec = was ? nodeRecord(was.node, was.parentId) : undefined;
      const map = nodes.get(id);
      if (map instanceof Y.Map) updateNodeMap(map, rec, baseRec);
      // A node a collaborator deleted meanwhile stays deleted unless this store changed it.
      else if (!baseRec || json(baseRec) !== json(rec)) createSharedNode(nodes, id, rec);
    }

    pushEntries(doc.getMap('manualPositions'), s.manualPositions ?? {}, base ? base.manualPositions ?? {} : null);
    pushEntries(doc.getMap('anchorOverrides'), s.anchorOverrides ?? {}, base ? base.anchorOverrides ?? {} : null);

    for (const key of ['relationships', 'boundaries'] as const) {
      const local = s[key] ?? [];
      if (!base || json(base[key] ?? []) !== json(local)) pushList(doc.getArray(key), local);
    }
  }, localOrigin);
}

/** True when the shared document holds no project yet (the service had no copy). */
export function isSharedDocEmpty(doc: Y.Doc): boolean {
  return doc.getMap('nodes').size === 0;
}

const readEntries = (map: Y.Map<unknown>) => {
  const out: Record<string, unknown> = {};
  map.forEach((v, k) => { out[k] = v instanceof Y.Map ? sharedMapToObject(v) : v; });
  return out;
};

const readItems = (arr: Y.Array<unknown>) => arr.toArray().map((v) => (v instanceof Y.Map ? sharedMapToObject(v) : v));

/** The entries of a shared list in order, each with the client that inserted it. */
function listEntries(arr: Y.Array<unknown>): { client: number; value: unknown }[] {
  const out: { client: number; value: unknown }[] = [];
  for (let item = arr._start; item !== null; item = item.right) {
    if (item.deleted || !item.countable) continue;
    for (const value of item.content.getContent()) out.push({ client: item.id.client, value });
  }
  return out;
}

/**
 * Pushes rewrite a list whole, so two participants who rewrote one list at once leave both rewrites in
 * it. Each side deletes the surplus the same way, in the order every replica shares: of the
 * relationships, each id after its first place; of the boundaries (which have no ids), every entry
 * that another participant than the first entry's wrote. The first of the copies is never deleted by
 * anyone, so all sides end with one and the same list.
 */
function mendSharedLists(doc: Y.Doc): void {
  const surplus = (name: string, keep: (entries: { client: number; value: unknown }[]) => boolean[]) => {
    const arr = doc.getArray<unknown>(name);
    const kept = keep(listEntries(arr));
    return { arr, drop: kept.flatMap((k, i) => (k ? [] : [i])) };
  };
  const relationships = surplus('relationships', (entries) => {
    const seen = new Set<unknown>();
    return entries.map(({ value }) => {
      const id = value instanceof Y.Map ? value.get('id') : isPlainObject(value) ? value.id : undefined;
      if (typeof id !== 'string') return true;
      if (seen.has(id)) return false;
      seen.add(id);
      return true;
    });
  });
  const boundaries = surplus('boundaries', (entries) => entries.map(({ client }) => client === entries[0].client));
  if (relationships.drop.length === 0 && boundaries.drop.length === 0) return;
  doc.transact(() => {
    for (const { arr, drop } of [relationships, boundaries]) {
      for (let i = drop.length - 1; i >= 0; i--) arr.delete(drop[i], 1);
    }
  }, localOrigin);
}

/** The project a shared document holds, or null when it holds none (no node maps, or no root node). */
export function readSharedState(doc: Y.Doc): SharedState | null {
  const nodes = doc.getMap<unknown>('nodes');
  if (nodes.size === 0) return null;
  const meta = doc.getMap<unknown>('meta');
  const rootId = meta.get('rootId');
  const root = buildTreeFromShared(nodes, typeof rootId === 'string' && rootId ? rootId : defaultSharedRootId);
  if (!root) return null;
  const name = meta.get('projectName');
  return {
    root,
    projectName: typeof name === 'string' && name ? name : defaultSharedProjectName,
    manualPositions: readEntries(doc.getMap('manualPositions')) as ManualPositions,
    anchorOverrides: readEntries(doc.getMap('anchorOverrides')) as AnchorOverrides,
    relationships: readItems(doc.getArray('relationships')) as Relationship[],
    boundaries: readItems(doc.getArray('boundaries')) as Boundary[],
  };
}

/**
 * Sets the shared document's state into the store in one update; `mark` wraps that update so the
 * connection's own push does not react to it. Without a project in the shared document nothing changes.
 * Surplus copies that concurrent rewrites left in the lists are deleted first.
 */
export function applySharedToLocal(
  store: MappedStore, mark: (update: () => void) => void = (u) => u(), changes?: SharedChanges,
): void {
  const doc = getSharedDoc(store);
  if (!doc) return;
  const nodes = doc.getMap<unknown>('nodes');
  if (nodes.size === 0) return;
  const meta = doc.getMap<unknown>('meta');
  const rootId = meta.get('rootId');
  const current = store.getState() as SharedState;
  const previous = changes && current.root ? { root: current.root, changed: changes.nodeIds } : undefined;
  const root = buildTreeFromShared(nodes, typeof rootId === 'string' && rootId ? rootId : defaultSharedRootId, previous);
  if (!root) return;
  mendSharedLists(doc);
  const name = meta.get('projectName');
  // Entries that did not change keep their objects, so nothing that depends on them runs again.
  const fresh = (entry: string) => !changes || changes.entries.has(entry);
  const update: Record<string, unknown> = {
    root,
    projectName: typeof name === 'string' && name ? name : defaultSharedProjectName,
  };
  if (fresh('manualPositions')) update.manualPositions = readEntries(doc.getMap('manualPositions'));
  if (fresh('anchorOverrides')) update.anchorOverrides = readEntries(doc.getMap('anchorOverrides'));
  if (fresh('relationships')) update.relationships = readItems(doc.getArray('relationships'));
  if (fresh('boundaries')) update.boundaries = readItems(doc.getArray('boundaries'));
  mark(() => store.setState(update));
}

/**
 * The first synchronisation of a connection. A service copy that holds no project is seeded from the
 * store. Otherwise what the store changed since `base` (the state it last agreed on with the service,
 * or its state when the connection started) is written onto the service's copy, and the result is set
 * into the store: edits made before the join reach the service, and a stale replica, which changed
 * nothing since its base, overwrites nothing.
 */
export function joinSharedDoc(store: MappedStore, base: SharedState | null, mark?: (update: () => void) => void): void {
  const doc = getSharedDoc(store);
  if (!doc) return;
  if (isSharedDocEmpty(doc)) {
    pushLocalToShared(store);
    return;
  }
  if (base) pushLocalToShared(store, base);
  applySharedToLocal(store, mark);
}
