// The document store: the open project, its selection and editing state, the layout result, the
// history and the results of the formula pass. Every tree edit is copy-on-write: a step of the
// history first, then a new tree published in one state change.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type {
  AnchorOverride,
  AnchorOverrides,
  Boundary,
  HistoryEntry,
  ManualPositions,
  MindMapNode,
  NodeBox,
  NodeStyle,
  ProjectData,
  Relationship,
} from './records';
import { defaultProjectName, projectDataVersion } from './records';
import {
  buildLinkMap,
  cloneNode,
  createDefaultRoot,
  createNode,
  findInsertIndex,
  findNode as findNodeIn,
  findParent as findParentIn,
  newId,
  subtreeIdSet,
} from './tree';
import { updateNode } from './edit';
import { sortOperations, type SortOperations } from './sortOperations';
import { showcases, type ShowcaseKey } from './showcases';
import { readProjectData } from './projectData';
import { isWebBuild, persistLocal, saveLastProject } from '../files/persistence';
import { getAuthStore } from '../account/getAuthStore';
import { pathId, serviceClient } from '../account/serviceClient';
import {
  connectCollab,
  disconnectCollab,
  getCollabProjectId,
  setAwarenessField,
  type CollabDocumentStore,
  type CollabUser,
} from '../collab/connection';
import { getLockedNodes } from '../collab/presenceStore';
import { runInitializeProject, type InitStore } from '../files/initializeProject';
import {
  evaluateFormulas,
  removeNodeFormula,
  setNodeFormula,
  type FormulaHost,
} from '../formulas/formulaStore';
import { createActionOperations, type ActionHost, type ActionOperations } from '../scripts/actionOperations';
import { createMindfulOperations, type MindfulOperations } from '../mindful/operations';
import { createCloudOperations, type CloudOperations } from '../account/cloudOperations';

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
  nodePositions: Record<string, NodeBox>;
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

export interface DocumentOperations extends SortOperations, ActionOperations, CloudOperations {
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

  setNodePositions(map: Record<string, NodeBox>): void;

  setNodeFormula(id: string, propPath: string, formula: string): void;
  removeNodeFormula(id: string, propPath: string): void;
  _evaluateFormulas(): void;

  initializeProject(): Promise<void>;

  _persistLocal(): void;
  _saveLastProject(): void;
  setProjectPath(path: string | null): void;
  connectCurrentProject(accessToken: string | null | undefined): Promise<void>;
  resetLockIdleTimer(): void;
  /** What the idle timer does when it ends an edit; without a handler it calls `stopEditing`. */
  setLockIdleHandler(handler: (() => void) | null): void;
}

export type DocumentState = DocumentData & DocumentOperations & MindfulOperations;
export type DocumentStore = StoreApi<DocumentState>;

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
    nodePositions: {},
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


export function createDocumentStore(): DocumentStore {
  let autosaveTimer: ReturnType<typeof setTimeout> | null = null;
  let autosaveDeadline = 0;
  let lockIdleTimer: ReturnType<typeof setTimeout> | null = null;
  let lockIdleHandler: (() => void) | null = null;

  const cancelLockIdleTimer = () => {
    if (lockIdleTimer !== null) clearTimeout(lockIdleTimer);
    lockIdleTimer = null;
  };

  const formulaHost = () => store as unknown as FormulaHost;

  const store: DocumentStore = createStore<DocumentState>()((set, get) => {
    // The web build writes the local autosave 2 s after the last change that left the project unsaved,
    // and at most 2 s after the first one, so a steady stream of changes (an interval action) still
    // gets written.
    const armAutosave = () => {
      if (!isWebBuild()) return;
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

    /** Opening another project: the fields every opening sets, in one state change. */
    const openDocument = (doc: Partial<DocumentData>) => {
      set({
        ...doc,
        lastCloudSaveAt: null,
        selectedNodeId: 'root',
        editingNodeId: null,
        history: [],
        historyIndex: -1,
        isDirty: false,
        projectGeneration: get().projectGeneration + 1,
      });
      get()._saveLastProject();
      void get()._ensureCloudProject();
    };

    // Live collaboration for a project of this store; a connection that cannot open leaves the
    // project open without one.
    const connectLive = (projectId: string, token: string, user: unknown) => {
      try {
        connectCollab(store as unknown as CollabDocumentStore, projectId, token, user as CollabUser | null);
      } catch {
        // The connection reports its own state; nothing to do here.
      }
    };

    const endEditing = () => {
      setAwarenessField('lockedNodeId', null);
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

    return {
      ...initialData(),
      ...sortOperations(get, set),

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
        disconnectCollab();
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
        const cloudId = doc.cloudProjectId;
        if (cloudId) {
          const generation = get().projectGeneration;
          void (async () => {
            const auth = (await getAuthStore()).getState();
            if (auth.isAuthenticated) {
              await serviceClient.get(`/projects/${pathId(cloudId)}`).catch(() => undefined);
            }
            const now = (await getAuthStore()).getState();
            // Connect only while the project that asked for it is still the open one.
            if (get().projectGeneration !== generation) return;
            // Cloud sync may have been switched off while the request ran.
            if (now.accessToken && get().cloudSync) {
              connectLive(cloudId, now.accessToken, now.user);
            }
          })().catch(() => {});
        }
      },

      loadShowcase(key) {
        if (!Object.prototype.hasOwnProperty.call(showcases, key)) return;
        const showcase = showcases[key as ShowcaseKey];
        disconnectCollab();
        // Copies, so the showcase table opens the same every time.
        const deep = <T,>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
        openDocument({
          root: cloneNode(showcase.root),
          relationships: deep(showcase.relationships),
          boundaries: deep(showcase.boundaries),
          anchorOverrides: deep(showcase.anchorOverrides),
          manualPositions: { ...showcase.manualPositions },
          projectName: showcase.projectName,
          projectPath: null,
          cloudProjectId: null,
          cloudSync: true,
          formulaResults: {},
          formulaErrors: {},
          formulaAnimations: {},
        });
      },

      newProject() {
        disconnectCollab();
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
        setAwarenessField('selectedNodeId', id);
      },

      startEditing(id) {
        if (Object.prototype.hasOwnProperty.call(getLockedNodes(), id)) return;
        set({ editingNodeId: id, selectedNodeId: id });
        setAwarenessField('lockedNodeId', id);
        setAwarenessField('selectedNodeId', id);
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
        const parent = findParentIn(s.root, id);
        if (!parent) return;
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
          root: updateNode(s.root, parent.id, (p) => void (p.children = remaining)),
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

      setNodeFormula: (id, propPath, formula) => setNodeFormula(formulaHost(), id, propPath, formula),
      removeNodeFormula: (id, propPath) => removeNodeFormula(formulaHost(), id, propPath),
      _evaluateFormulas: () => evaluateFormulas(formulaHost()),

      ...createActionOperations(() => store as unknown as ActionHost),

      initializeProject: () => runInitializeProject(store as unknown as InitStore),

      _persistLocal() {
        persistLocal(get().getSerializableState(), get().projectPath);
      },

      _saveLastProject() {
        saveLastProject(get().cloudProjectId, get().projectPath);
      },

      setProjectPath(path) {
        set({ projectPath: path, isDirty: false });
      },

      async connectCurrentProject(accessToken) {
        const s = get();
        if (!s.cloudProjectId || !s.cloudSync || !accessToken) return;
        if (getCollabProjectId() === s.cloudProjectId) return;
        const id = s.cloudProjectId;
        const auth = (await getAuthStore().catch(() => null))?.getState();
        connectLive(id, accessToken, auth?.user ?? null);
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

      ...createMindfulOperations(get, set),
      ...createCloudOperations(get, set, () => store),
    };
  });
  return store;
}

/** The page's one document store. */
export const documentStore = createDocumentStore();
export default documentStore;
export { findNodeIn as findNode, findParentIn as findParent };
