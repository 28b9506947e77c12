// The document store's core: the open project, its selection and editing state, the layout result
// and the history. Every tree edit is copy-on-write: a step of the history first, then a new tree
// published in one state change.
//
// The model stands alone: the subsystems (files, cloud, live collaboration, formulas, actions,
// Mindful) add their operations to `DocumentOperations` from their own modules, and
// web/app/documentStore.ts composes them into the page's one store, together with the
// `DocumentServices` through which the core tells those subsystems what happened.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type {
  AnchorOverride,
  AnchorOverrides,
  Boundary,
  HistoryEntry,
  ManualPositions,
  MindMapNode,
  NodePositions,
  NodeStyle,
  ProjectData,
  Relationship,
} from './records';
import { defaultProjectName, projectDataVersion } from './records';
import {
  buildLinkMap,
  createDefaultRoot,
  createNode,
  findInsertIndex,
  findNode as findNodeIn,
  findParent as findParentIn,
  newId,
  pathToParent,
  subtreeIdSet,
} from './tree';
import { updateAlong, updateNode } from './edit';
import type { SortOperations } from './sortOperations';
import { isShowcaseKey, showcaseDocument } from './showcases';
import { readProjectData } from './projectData';

export const maxHistoryEntries = 80;
export const autosaveDelayMs = 2000;
export const lockIdleMs = 60000;

export type NavigationDirection = 'child' | 'parent' | 'next-sibling' | 'prev-sibling';

/** A node of `getAllNodes`: a copy of its fields plus its depth below the root. */
export type ListedNode = MindMapNode & { depth: number };

export interface DocumentData {
  projectName: string;
  projectPath: string | null;
  isDirty: boolean;
  cloudProjectId: string | null;
  cloudSync: boolean;
  cloudSaving: boolean;
  cloudLoading: boolean;
  lastCloudSaveAt: string | null;
  root: MindMapNode;
  relationships: Relationship[];
  boundaries: Boundary[];
  selectedNodeId: string | null;
  editingNodeId: string | null;
  nodePositions: NodePositions;
  manualPositions: ManualPositions;
  anchorOverrides: AnchorOverrides;
  projectGeneration: number;
  history: HistoryEntry[];
  historyIndex: number;
  /** Node id to property path to value. */
  formulaResults: Record<string, Record<string, unknown>>;
  /** Node id to property path to message. */
  formulaErrors: Record<string, Record<string, string>>;
  /** Node id to animation name. */
  formulaAnimations: Record<string, string>;
  actionNotifications: string[];
  _initialized: boolean;
  _initStarted: boolean;
  _cloudSyncPending: boolean;
}

/** The core's own operations. */
export interface CoreOperations {
  getSerializableState(): ProjectData;
  loadFromData(data: unknown, path?: string | null): void;
  loadShowcase(key: string): void;
  newProject(): void;
  _pushHistory(): void;
  undo(): void;
  redo(): void;
  selectNode(id: string | null): void;
  startEditing(id: string): void;
  stopEditing(): void;
  findNode(id: string): MindMapNode | null;
  findParent(id: string): MindMapNode | null;
  getAllNodes(): ListedNode[];

  updateNodeText(id: string, text: string): void;
  addChild(parentId?: string | null): string | null;
  addSibling(id: string): string | null;
  addTypedChild(parentId: string | null | undefined, type: string): string | null;
  deleteNode(id: string): void;
  moveNode(id: string, newParentId: string): void;
  updateNodeStyle(id: string, partialStyle: Partial<NodeStyle>): void;
  updateNodeNotes(id: string, text: string): void;
  setNodeProgress(id: string, value: number | null): void;
  setNodeProgressLabel(id: string, shown: boolean): void;
  setNodeType(id: string, type: string): void;
  updateNodeImageUrl(id: string, url: string): void;
  updateNodeSize(id: string, width: number, height: number): void;
  toggleMarker(id: string, key: string): void;
  toggleCollapse(id: string): void;
  addRelationship(fromId: string, toId: string): void;
  removeRelationship(id: string): void;
  /** Groups nodes in a new boundary (one undo step); an empty list does nothing. */
  addBoundary(nodeIds: string[], label: string): void;
  updateRelationship(id: string, partial: Partial<Relationship>): void;
  resetNodeAnchors(id: string): void;
  resetAllAnchors(): void;
  setManualPosition(id: string, x: number, y: number): void;
  clearManualPosition(id: string): void;
  setAnchorOverride(edgeKey: string, side: 'from' | 'to', angle: number): void;
  setProjectName(name: string): void;
  navigateToNode(direction: NavigationDirection): void;

  setNodePositions(map: NodePositions): void;

  setProjectPath(path: string | null): void;
  resetLockIdleTimer(): void;
  /** What the idle timer does when it ends an edit; without a handler it calls `stopEditing`. */
  setLockIdleHandler(handler: (() => void) | null): void;

  /** Writes the project back: to its file on the desktop, to the local autosave in the web build (files'). */
  _persistLocal(): void;
  /** Records the open project as the one to restore next time (the files subsystem's). */
  _saveLastProject(): void;
  /** Gives a project that is not on the service yet its cloud copy when it may (the cloud's). */
  _ensureCloudProject(): Promise<void>;
}

/**
 * Every operation of the one document store. Each subsystem declares its own operations into this
 * interface from its operations module (`declare module '../document/store'`), so callers see one
 * store while the model names none of them.
 */
export interface DocumentOperations extends CoreOperations, SortOperations {}

export type DocumentState = DocumentData & DocumentOperations;
export type DocumentStore = StoreApi<DocumentState>;

/**
 * What the core tells the subsystems around it, given by the composition. A store without them (a
 * bare core) autosaves nothing, has no live session and sees no other editor's locks.
 */
export interface DocumentServices {
  /** Whether edits are written to the local autosave (the web build). */
  autosaves(): boolean;
  /** Leaves the live session of the project being closed. */
  leaveLive(): void;
  /** Tells the other editors of the live session what this page selects or edits. */
  shareAwareness(field: 'selectedNodeId' | 'lockedNodeId', id: string | null): void;
  /** Whether another editor of the live session holds the node's edit lock. */
  lockedElsewhere(id: string): boolean;
  /** A project with a cloud id was opened from data: join its live session when it may. */
  openedCloudProject(cloudId: string): void;
}

const bareServices: DocumentServices = {
  autosaves: () => false,
  leaveLive: () => undefined,
  shareAwareness: () => undefined,
  lockedElsewhere: () => false,
  openedCloudProject: () => undefined,
};

/** The operations a subsystem adds, made from the store's own `set` and `get`. */
export type DocumentOperationsMaker = (
  set: DocumentStore['setState'],
  get: DocumentStore['getState'],
) => Partial<DocumentOperations>;

/** Operations the core calls and the subsystems provide; until composed they do nothing. */
const bareOperations = {
  _persistLocal: () => undefined,
  _saveLastProject: () => undefined,
  _ensureCloudProject: async () => undefined,
};

function snapshot(s: DocumentData): HistoryEntry {
  // Published records are never changed in place, so an entry may share them with the state.
  return {
    root: s.root,
    relationships: s.relationships,
    boundaries: s.boundaries,
    manualPositions: s.manualPositions,
    anchorOverrides: s.anchorOverrides,
  };
}

function restore(entry: HistoryEntry): Partial<DocumentData> {
  return {
    root: entry.root,
    relationships: entry.relationships,
    boundaries: entry.boundaries,
    manualPositions: entry.manualPositions,
    anchorOverrides: entry.anchorOverrides ?? {},
  };
}

function initialData(): DocumentData {
  return {
    projectName: defaultProjectName,
    projectPath: null,
    isDirty: false,
    cloudProjectId: null,
    cloudSync: true,
    cloudSaving: false,
    cloudLoading: false,
    lastCloudSaveAt: null,
    root: createDefaultRoot(),
    relationships: [],
    boundaries: [],
    selectedNodeId: 'root',
    editingNodeId: null,
    nodePositions: new Map(),
    manualPositions: {},
    anchorOverrides: {},
    projectGeneration: 0,
    history: [],
    historyIndex: -1,
    formulaResults: {},
    formulaErrors: {},
    formulaAnimations: {},
    actionNotifications: [],
    _initialized: false,
    _initStarted: false,
    _cloudSyncPending: false,
  };
}

const servicesOf = new WeakMap<DocumentStore, DocumentServices>();

/** A document store of the core alone; `composeDocumentStore` gives it the rest. */
export function createDocumentCore(): DocumentStore {
  let autosaveTimer: ReturnType<typeof setTimeout> | null = null;
  let autosaveDeadline = 0;
  let lockIdleTimer: ReturnType<typeof setTimeout> | null = null;
  let lockIdleHandler: (() => void) | null = null;

  const cancelLockIdleTimer = () => {
    if (lockIdleTimer !== null) clearTimeout(lockIdleTimer);
    lockIdleTimer = null;
  };

  const services = () => servicesOf.get(store) ?? bareServices;

  const store: DocumentStore = createStore<DocumentState>()((set, get) => {
    // The web build writes the local autosave 2 s after the last change that left the project unsaved,
    // and at most 2 s after the first one, so a steady stream of changes (an interval action) still
    // gets written.
    const armAutosave = () => {
      if (!services().autosaves()) return;
      const now = Date.now();
      if (autosaveTimer !== null) clearTimeout(autosaveTimer);
      else autosaveDeadline = now + autosaveDelayMs;
      autosaveTimer = setTimeout(() => {
        autosaveTimer = null;
        get()._persistLocal();
      }, Math.max(0, Math.min(autosaveDelayMs, autosaveDeadline - now)));
    };

    /** One state change that also marks the project unsaved (edits that record no history step). */
    const setDirty = (partial: Partial<DocumentData>) => {
      set({ ...partial, isDirty: true });
      armAutosave();
    };

    /** The usual edit of one node: a history step, then the changed node in a new tree. */
    const editNode = (id: string, change: (copy: MindMapNode) => void) => {
      get()._pushHistory();
      const root = get().root;
      const next = updateNode(root, id, change);
      if (next !== root) set({ root: next });
    };

    /**
     * Opening another project: the fields every opening sets, in one state change. The opened root is
     * selected by its own id: a file's root need not be called "root".
     */
    const openDocument = (doc: Partial<DocumentData> & { root: MindMapNode }) => {
      set({
        ...doc,
        lastCloudSaveAt: null,
        selectedNodeId: doc.root.id,
        editingNodeId: null,
        history: [],
        historyIndex: -1,
        isDirty: false,
        projectGeneration: get().projectGeneration + 1,
      });
      get()._saveLastProject();
      void get()._ensureCloudProject();
    };

    const endEditing = () => {
      services().shareAwareness('lockedNodeId', null);
      cancelLockIdleTimer();
    };

    const insertNewNode = (parentId: string, node: MindMapNode, index: number, editing: boolean, expand: boolean) => {
      const root = updateNode(get().root, parentId, (parent) => {
        const children = parent.children.slice();
        children.splice(index, 0, node);
        parent.children = children;
        if (expand) parent.collapsed = false;
      });
      set({ root, selectedNodeId: node.id, editingNodeId: editing ? node.id : null });
    };

    const core: DocumentData & CoreOperations = {
      ...initialData(),
      ...bareOperations,

      getSerializableState() {
        const s = get();
        const data: ProjectData = {
          projectName: s.projectName,
          root: s.root,
          relationships: s.relationships,
          boundaries: s.boundaries,
          manualPositions: s.manualPositions,
          anchorOverrides: s.anchorOverrides,
          ...(s.cloudProjectId ? { cloudProjectId: s.cloudProjectId } : {}),
          cloudSync: s.cloudSync,
          version: projectDataVersion,
        };
        return data;
      },

      loadFromData(data, path = null) {
        // Parse and complete first: data that cannot be opened leaves the project and its
        // connection exactly as they were.
        const doc = readProjectData(data);
        services().leaveLive();
        openDocument({
          root: doc.root,
          relationships: doc.relationships,
          boundaries: doc.boundaries,
          manualPositions: doc.manualPositions,
          anchorOverrides: doc.anchorOverrides,
          projectName: doc.projectName,
          projectPath: path ?? null,
          cloudProjectId: doc.cloudProjectId,
          cloudSync: doc.cloudSync,
          formulaResults: {},
          formulaErrors: {},
          formulaAnimations: {},
        });
        if (doc.cloudProjectId) services().openedCloudProject(doc.cloudProjectId);
      },

      loadShowcase(key) {
        if (!isShowcaseKey(key)) return;
        const showcase = showcaseDocument(key);
        services().leaveLive();
        openDocument({
          ...showcase,
          projectPath: null,
          cloudProjectId: null,
          cloudSync: true,
          formulaResults: {},
          formulaErrors: {},
          formulaAnimations: {},
        });
      },

      newProject() {
        services().leaveLive();
        openDocument({
          root: createDefaultRoot(),
          relationships: [],
          boundaries: [],
          manualPositions: {},
          anchorOverrides: {},
          projectName: defaultProjectName,
          projectPath: null,
          cloudProjectId: null,
          cloudSync: true,
        });
      },

      _pushHistory() {
        const s = get();
        const history = s.history.slice(0, s.historyIndex + 1);
        history.push(snapshot(s));
        if (history.length > maxHistoryEntries) history.shift();
        set({ history, historyIndex: history.length - 1, isDirty: true });
        void get()._ensureCloudProject();
        armAutosave();
      },

      undo() {
        const s = get();
        if (s.historyIndex < 0) return;
        const history = s.history.slice();
        const entry = history[s.historyIndex];
        history[s.historyIndex] = snapshot(s);
        // After an undo the document no longer matches what was saved.
        setDirty({ ...restore(entry), history, historyIndex: s.historyIndex - 1 });
      },

      redo() {
        const s = get();
        if (s.historyIndex >= s.history.length - 1) return;
        const history = s.history.slice();
        const entry = history[s.historyIndex + 1];
        history[s.historyIndex + 1] = snapshot(s);
        setDirty({ ...restore(entry), history, historyIndex: s.historyIndex + 1 });
      },

      selectNode(id) {
        set({ selectedNodeId: id });
        services().shareAwareness('selectedNodeId', id);
      },

      startEditing(id) {
        if (services().lockedElsewhere(id)) return;
        set({ editingNodeId: id, selectedNodeId: id });
        services().shareAwareness('lockedNodeId', id);
        services().shareAwareness('selectedNodeId', id);
        get().resetLockIdleTimer();
      },

      stopEditing() {
        set({ editingNodeId: null });
        endEditing();
      },

      findNode: (id) => findNodeIn(get().root, id),
      findParent: (id) => findParentIn(get().root, id),

      getAllNodes() {
        const list: ListedNode[] = [];
        const walk = (node: MindMapNode, depth: number) => {
          list.push({ ...node, depth });
          if (!node.collapsed) for (const child of node.children) walk(child, depth + 1);
        };
        walk(get().root, 0);
        return list;
      },

      updateNodeText(id, text) {
        get()._pushHistory();
        set({ root: updateNode(get().root, id, (n) => void (n.text = text)), editingNodeId: null });
        endEditing();
      },

      addChild(parentId) {
        get()._pushHistory();
        const pid = parentId || 'root';
        const parent = findNodeIn(get().root, pid);
        if (!parent) return null;
        const node = createNode('');
        // Asked for the end, the insert position never depends on the links.
        insertNewNode(pid, node, findInsertIndex(parent.children, parent.children.length, new Map()), true, true);
        return node.id;
      },

      addSibling(id) {
        if (id === 'root') return get().addChild('root');
        get()._pushHistory();
        const s = get();
        const parent = findParentIn(s.root, id);
        if (!parent) return null;
        const wanted = parent.children.findIndex((c) => c.id === id) + 1;
        // The links matter only for a place between two siblings.
        const links = wanted < parent.children.length ? buildLinkMap(s.relationships, s.root) : new Map();
        const node = createNode('');
        // A sibling does not open its parent.
        insertNewNode(parent.id, node, findInsertIndex(parent.children, wanted, links), true, false);
        return node.id;
      },

      addTypedChild(parentId, type) {
        get()._pushHistory();
        const pid = parentId || 'root';
        const parent = findNodeIn(get().root, pid);
        if (!parent) return null;
        const node = createNode(type === 'image' ? 'Image' : '', { type });
        insertNewNode(pid, node, parent.children.length, type === 'text', true);
        return node.id;
      },

      deleteNode(id) {
        // The top of the tree stays, whatever id a loaded file gave it.
        if (id === get().root.id) return;
        get()._pushHistory();
        const s = get();
        // One walk finds the parent and the path to it that the new tree copies.
        const path = pathToParent(s.root, id);
        if (!path) return;
        const parent = path[path.length - 1];
        const position = parent.children.findIndex((c) => c.id === id);
        const removed = subtreeIdSet(parent.children[position]);
        const remaining = parent.children.filter((_, i) => i !== position);
        const selected =
          remaining.length === 0
            ? parent.id
            : position < remaining.length
              ? remaining[position].id
              : remaining[remaining.length - 1].id;

        const relationships = s.relationships.filter((r) => !removed.has(r.fromId) && !removed.has(r.toId));
        let boundariesChanged = false;
        const boundaries: Boundary[] = [];
        for (const b of s.boundaries) {
          const ids = b.nodeIds ?? [];
          if (!ids.some((x) => removed.has(x))) {
            boundaries.push(b);
            continue;
          }
          boundariesChanged = true;
          const kept = ids.filter((x) => !removed.has(x));
          if (kept.length > 0) boundaries.push({ ...b, nodeIds: kept });
        }

        const wasEditing = s.editingNodeId !== null;
        set({
          root: updateAlong(path, (p) => void (p.children = remaining)),
          relationships: relationships.length === s.relationships.length ? s.relationships : relationships,
          boundaries: boundariesChanged ? boundaries : s.boundaries,
          selectedNodeId: selected,
          editingNodeId: null,
        });
        // Editing ended here ends like `stopEditing`: the lock goes and the idle timer with it.
        if (wasEditing) endEditing();
      },

      moveNode(id, newParentId) {
        const s = get();
        if (id === 'root' || id === newParentId) return;
        const node = findNodeIn(s.root, id);
        if (!node || findNodeIn(node, newParentId)) return;
        get()._pushHistory();
        const current = get().root;
        if (!findNodeIn(current, newParentId)) return;
        const oldParent = findParentIn(current, id)!;
        const detached = updateNode(current, oldParent.id, (p) => void (p.children = p.children.filter((c) => c !== node)));
        const root = updateNode(detached, newParentId, (p) => {
          p.children = [...p.children, node];
          p.collapsed = false;
        });
        set({ root });
      },

      updateNodeStyle(id, partialStyle) {
        editNode(id, (n) => void (n.style = { ...(n.style ?? {}), ...partialStyle } as NodeStyle));
      },
      updateNodeNotes(id, text) {
        editNode(id, (n) => void (n.notes = text));
      },
      setNodeProgress(id, value) {
        editNode(id, (n) => void (n.progress = value));
      },
      setNodeProgressLabel(id, shown) {
        editNode(id, (n) => void (n.progressLabel = shown));
      },
      setNodeType(id, type) {
        editNode(id, (n) => void (n.type = type));
      },
      updateNodeImageUrl(id, url) {
        editNode(id, (n) => void (n.imageUrl = url));
      },
      updateNodeSize(id, width, height) {
        editNode(id, (n) => void (n.size = { width, height }));
      },
      toggleMarker(id, key) {
        editNode(id, (n) => {
          n.markers = n.markers.includes(key) ? n.markers.filter((m) => m !== key) : [...n.markers, key];
        });
      },
      toggleCollapse(id) {
        editNode(id, (n) => {
          if (n.children.length > 0) n.collapsed = !n.collapsed;
        });
      },

      addRelationship(fromId, toId) {
        const s = get();
        if (fromId === toId) return;
        if (s.relationships.some((r) => r.fromId === fromId && r.toId === toId)) return;
        get()._pushHistory();
        const rel: Relationship = {
          id: newId(),
          fromId,
          toId,
          label: '',
          style: { color: '#555555', dashed: true },
        };
        set({ relationships: [...get().relationships, rel] });
      },

      addBoundary(nodeIds, label) {
        if (nodeIds.length === 0) return;
        get()._pushHistory();
        set({ boundaries: [...get().boundaries, { nodeIds: [...nodeIds], label }] });
      },

      removeRelationship(id) {
        get()._pushHistory();
        const current = get().relationships;
        const next = current.filter((r) => r.id !== id);
        if (next.length !== current.length) set({ relationships: next });
      },

      updateRelationship(id, partial) {
        get()._pushHistory();
        const current = get().relationships;
        if (!current.some((r) => r.id === id)) return;
        set({ relationships: current.map((r) => (r.id === id ? { ...r, ...partial } : r)) });
      },

      resetNodeAnchors(id) {
        if (Object.keys(get().anchorOverrides).length === 0) return;
        get()._pushHistory();
        const s = get();
        const touching = new Set(s.relationships.filter((r) => r.fromId === id || r.toId === id).map((r) => r.id));
        const next: AnchorOverrides = {};
        for (const [key, value] of Object.entries(s.anchorOverrides)) {
          if (key.startsWith('e:')) {
            const parts = key.split(':');
            if (parts[1] === id || parts[2] === id) continue;
          } else if (key.startsWith('r:') && touching.has(key.slice(2))) {
            continue;
          }
          next[key] = value;
        }
        setDirty({ anchorOverrides: next });
      },

      resetAllAnchors() {
        if (Object.keys(get().anchorOverrides).length === 0) return;
        get()._pushHistory();
        setDirty({ anchorOverrides: {} });
      },

      setManualPosition(id, x, y) {
        setDirty({ manualPositions: { ...get().manualPositions, [id]: { x, y } } });
      },

      clearManualPosition(id) {
        const next = { ...get().manualPositions };
        delete next[id];
        setDirty({ manualPositions: next });
      },

      setAnchorOverride(edgeKey, side, angle) {
        const current = get().anchorOverrides;
        const entry: AnchorOverride = { ...(current[edgeKey] ?? {}), [side]: angle };
        setDirty({ anchorOverrides: { ...current, [edgeKey]: entry } });
      },

      setProjectName(name) {
        setDirty({ projectName: name });
      },

      navigateToNode(direction) {
        const s = get();
        if (s.selectedNodeId === null) return;
        const node = findNodeIn(s.root, s.selectedNodeId);
        if (!node) return;
        const parent = findParentIn(s.root, node.id);
        let target: string | null = null;
        if (direction === 'child') {
          if (node.children.length > 0 && !node.collapsed) target = node.children[0].id;
        } else if (direction === 'parent') {
          target = parent ? parent.id : null;
        } else if (parent) {
          const i = parent.children.indexOf(node);
          const j = direction === 'next-sibling' ? i + 1 : i - 1;
          if (j >= 0 && j < parent.children.length) target = parent.children[j].id;
        }
        if (target !== null) set({ selectedNodeId: target });
      },

      setNodePositions(map) {
        set({ nodePositions: map });
      },

      setProjectPath(path) {
        set({ projectPath: path, isDirty: false });
      },

      resetLockIdleTimer() {
        cancelLockIdleTimer();
        lockIdleTimer = setTimeout(() => {
          lockIdleTimer = null;
          if (get().editingNodeId === null) return;
          if (lockIdleHandler) lockIdleHandler();
          else get().stopEditing();
        }, lockIdleMs);
      },

      setLockIdleHandler(handler) {
        lockIdleHandler = handler;
      },
    };
    // The subsystems' operations arrive with `composeDocumentStore`.
    return core as DocumentState;
  });
  return store;
}

/**
 * Gives a core store the services of the subsystems and their operations, once, before the store is
 * used; each maker's operations are added in the order given.
 */
export function composeDocumentStore(
  store: DocumentStore,
  storeServices: DocumentServices,
  makers: DocumentOperationsMaker[],
): DocumentStore {
  servicesOf.set(store, storeServices);
  const operations: Partial<DocumentOperations> = {};
  for (const make of makers) Object.assign(operations, make(store.setState, store.getState));
  store.setState(operations);
  return store;
}

/**
 * The page's one document store. Its core is made here so that every subsystem reaches the same store
 * from below; web/app/documentStore.ts composes it when the page's modules load.
 */
export const documentStore = createDocumentCore();
export default documentStore;
export { findNodeIn as findNode, findParentIn as findParent };
