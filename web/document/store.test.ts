import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProjectData } from './records';
import { createNode } from './tree';
import { createDocumentStore } from '../app/documentStore';
import { maxHistoryEntries, type DocumentStore } from './store';
import { connectCollab, disconnectCollab, setAwarenessField } from '../collab/connection';
import { presenceStore } from '../collab/presenceStore';
import { serviceClient } from '../account/serviceClient';

vi.mock('../collab/connection', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../collab/connection')>()),
  connectCollab: vi.fn(),
  disconnectCollab: vi.fn(),
  setAwarenessField: vi.fn(),
}));

const auth = vi.hoisted(() => ({
  state: { isAuthenticated: false, accessToken: null as string | null, user: null as unknown },
}));
vi.mock('../account/getAuthStore', () => ({
  getAuthStore: async () => ({ getState: () => auth.state }),
}));
vi.mock('../account/serviceClient', () => ({
  pathId: (id: string) => encodeURIComponent(id),
  serviceClient: { get: vi.fn(async () => ({})), post: vi.fn(async () => ({ id: 'cloud-new' })) },
}));

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const signIn = () => {
  auth.state = { isAuthenticated: true, accessToken: 'token-1', user: { id: 'u1', name: 'Ann' } };
};

let store: DocumentStore;
beforeEach(() => {
  vi.clearAllMocks();
  auth.state = { isAuthenticated: false, accessToken: null, user: null };
  store = createDocumentStore();
});
afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
  presenceStore.getState().clear();
  vi.useRealTimers();
});

const textOf = (id: string) => store.getState().findNode(id)?.text;

describe('a fresh store', () => {
  it('holds a blank project with every field at its default, in order', () => {
    const s = store.getState();
    const fields = Object.keys(s).filter((k) => typeof (s as unknown as Record<string, unknown>)[k] !== 'function');
    expect(fields).toEqual([
      'projectName', 'projectPath', 'isDirty', 'cloudProjectId', 'cloudSync', 'cloudSaving', 'cloudLoading',
      'lastCloudSaveAt', 'root', 'relationships', 'boundaries', 'selectedNodeId', 'editingNodeId', 'nodePositions',
      'manualPositions', 'anchorOverrides', 'projectGeneration', 'history', 'historyIndex', 'formulaResults',
      'formulaErrors', 'formulaAnimations', 'actionNotifications', '_initialized', '_initStarted', '_cloudSyncPending',
    ]);
    expect(s).toMatchObject({
      projectName: 'Untitled Mind Map', projectPath: null, isDirty: false, cloudProjectId: null, cloudSync: true,
      cloudSaving: false, cloudLoading: false, lastCloudSaveAt: null, relationships: [], boundaries: [],
      selectedNodeId: 'root', editingNodeId: null, nodePositions: new Map(), manualPositions: {}, anchorOverrides: {},
      projectGeneration: 0, history: [], historyIndex: -1, formulaResults: {}, formulaErrors: {},
      formulaAnimations: {}, actionNotifications: [], _initialized: false, _initStarted: false, _cloudSyncPending: false,
    });
    expect(s.root).toMatchObject({ id: 'root', text: 'Central Topic', children: [] });
  });

  it('follows the store protocol: merged setState, listeners with new and previous state', () => {
    const seen: [string, string][] = [];
    const stop = store.subscribe((now, prev) => seen.push([now.projectName, prev.projectName]));
    store.setState({ projectName: 'Direct' });
    expect(store.getState().history).toEqual([]);
    expect(store.getState().isDirty).toBe(false);
    stop();
    store.setState({ projectName: 'Unheard' });
    expect(seen).toEqual([['Direct', 'Untitled Mind Map']]);
  });
});

describe('getSerializableState', () => {
  it('writes the fields in order, without cloudProjectId when there is none', () => {
    const data = store.getState().getSerializableState();
    expect(Object.keys(data)).toEqual([
      'projectName', 'root', 'relationships', 'boundaries', 'manualPositions', 'anchorOverrides', 'cloudSync', 'version',
    ]);
    expect(data.version).toBe(1);
    expect(data.root).toBe(store.getState().root);
  });

  it('writes the cloud id before cloudSync', () => {
    store.setState({ cloudProjectId: 'c9', cloudSync: false });
    expect(Object.keys(store.getState().getSerializableState())).toEqual([
      'projectName', 'root', 'relationships', 'boundaries', 'manualPositions', 'anchorOverrides',
      'cloudProjectId', 'cloudSync', 'version',
    ]);
  });

  it('round-trips through JSON text, writing version 1 whatever was read', () => {
    const s = store.getState();
    const child = s.addChild('root')!;
    s.updateNodeText(child, 'Child');
    s.setNodeProgress(child, null);
    s.addRelationship('root', child);
    s.setManualPosition(child, 3, 4);
    const text = JSON.stringify({ ...s.getSerializableState(), version: 7 });
    const other = createDocumentStore();
    other.getState().loadFromData(text, '/tmp/x.twkm');
    const back = other.getState().getSerializableState();
    expect(back).toEqual({ ...s.getSerializableState(), version: 1 });
    expect(JSON.stringify(back)).toContain('"progress":null');
  });
});

describe('opening projects', () => {
  const file: Partial<ProjectData> = {
    projectName: 'Plan',
    root: createNode('Top', { id: 'top', children: [createNode('Kid', { id: 'kid' })] }),
    relationships: [{ id: 'r1', fromId: 'top', toId: 'kid', label: '', style: { color: '#555555', dashed: true } }],
  };

  it('loadFromData replaces the project, empties the history and raises the generation', () => {
    const s = store.getState();
    s.addChild('root');
    const placed = new Map([['root', { x: 0, y: 0, w: 1, h: 1 }]]);
    store.setState({ formulaResults: { x: { text: 1 } }, nodePositions: placed, actionNotifications: ['n'] });
    s.loadFromData(file, '/home/u/plan.twkm');
    expect(store.getState()).toMatchObject({
      projectName: 'Plan', projectPath: '/home/u/plan.twkm', selectedNodeId: 'top', editingNodeId: null,
      history: [], historyIndex: -1, isDirty: false, projectGeneration: 1, formulaResults: {}, formulaErrors: {},
      formulaAnimations: {}, cloudProjectId: null, cloudSync: true, lastCloudSaveAt: null,
      // Opening leaves the layout result and the notifications alone.
      nodePositions: placed, actionNotifications: ['n'],
    });
    expect(store.getState().root.id).toBe('top');
    expect(disconnectCollab).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a file whose root is not "root"', (st: DocumentStore) => st.getState().loadFromData(file, null), 'top'],
    ['a file without a root', (st: DocumentStore) => st.getState().loadFromData({ projectName: 'Bare' }, null), 'root'],
    ['a showcase', (st: DocumentStore) => st.getState().loadShowcase('automation'), 'root'],
    ['a new project', (st: DocumentStore) => st.getState().newProject(), 'root'],
  ])('after opening %s the selection is the opened root and nothing is edited', (_name, open, selected) => {
    const s = store.getState();
    s.loadFromData({ root: createNode('Old', { id: 'old-root', children: [createNode('Kid', { id: 'kid' })] }) }, null);
    s.startEditing('kid');
    open(store);
    expect(store.getState()).toMatchObject({ selectedNodeId: selected, editingNodeId: null });
    expect(store.getState().findNode(selected)).not.toBeNull();
  });

  it.each([
    ['text that is not JSON', '{broken'],
    ['null', null],
    ['a number', 3],
    ['a list', '[1,2]'],
  ])('a failed open of %s leaves document, path, history and connection as they were', (_name, data) => {
    const s = store.getState();
    s.loadFromData(file, '/a.twkm');
    s.addChild('kid');
    const before = store.getState();
    expect(() => store.getState().loadFromData(data, '/b.twkm')).toThrow();
    expect(store.getState()).toBe(before);
    expect(disconnectCollab).toHaveBeenCalledTimes(1);
  });

  it('completes malformed nodes so that later edits work', () => {
    store.getState().loadFromData('{"root":{"id":"r","children":[{"id":"c"}]}}', null);
    const s = store.getState();
    s.toggleMarker('c', 'star');
    const id = s.addChild('c');
    s.updateNodeStyle('c', { borderColor: '#f00' });
    s.undo();
    s.redo();
    expect(store.getState().findNode('c')).toMatchObject({ markers: ['star'], style: { borderColor: '#f00' } });
    expect(store.getState().findNode(id!)).not.toBeNull();
  });

  it('newProject opens a blank project but keeps the formula maps for the next pass', () => {
    const s = store.getState();
    s.loadFromData(file, '/a.twkm');
    store.setState({ formulaResults: { top: { text: 'x' } }, cloudProjectId: 'c', cloudSync: false });
    s.addChild('root');
    store.getState().newProject();
    expect(store.getState()).toMatchObject({
      projectName: 'Untitled Mind Map', projectPath: null, cloudProjectId: null, cloudSync: true, relationships: [],
      history: [], historyIndex: -1, isDirty: false, projectGeneration: 2, formulaResults: { top: { text: 'x' } },
    });
    expect(store.getState().root).toMatchObject({ id: 'root', text: 'Central Topic' });
    expect(disconnectCollab).toHaveBeenCalledTimes(2);
  });

  it('loadShowcase of an unknown key keeps the project, its connection and its history', () => {
    store.getState().addChild('root');
    const before = store.getState();
    store.getState().loadShowcase('no-such-showcase');
    store.getState().loadShowcase('toString');
    expect(store.getState()).toBe(before);
    expect(disconnectCollab).not.toHaveBeenCalled();
  });

  it('loadShowcase opens a copy, so the showcase opens the same every time', () => {
    store.getState().loadShowcase('sorting');
    store.getState().updateNodeText('sc-event', 'Changed');
    store.getState().setManualPosition('sc-event', 9, 9);
    store.getState().updateRelationship('rel-sc-1', { label: 'changed' });
    store.getState().loadShowcase('sorting');
    expect(store.getState()).toMatchObject({ projectName: 'Sorting Showcase', projectGeneration: 2, history: [], manualPositions: {}, anchorOverrides: {} });
    expect(textOf('sc-event')).toBe('Launch Event');
    expect(store.getState().relationships[0].label).toBe('blocks');
  });
});

describe('history', () => {
  it('undo and redo on a fresh store do nothing', () => {
    const before = store.getState();
    before.undo();
    before.redo();
    expect(store.getState()).toBe(before);
  });

  it('undo restores the state before an edit and redo brings it back', () => {
    const s = store.getState();
    const id = s.addChild('root')!;
    const after = store.getState().root;
    expect(store.getState().historyIndex).toBe(0);
    s.undo();
    expect(store.getState().root.children).toEqual([]);
    // Between the two: undo unavailable, redo available.
    expect(store.getState().historyIndex).toBe(-1);
    expect(store.getState().history).toHaveLength(1);
    s.redo();
    expect(store.getState().root).toEqual(after);
    expect(textOf(id)).toBe('');
  });

  it('keeps 80 entries: after 81 edits, 80 undos lead back to the state after the first', () => {
    const s = store.getState();
    for (let i = 1; i <= 81; i++) s.updateNodeText('root', `v${i}`);
    expect(store.getState().history).toHaveLength(maxHistoryEntries);
    for (let i = 0; i < 80; i++) s.undo();
    expect(textOf('root')).toBe('v1');
    const settled = store.getState();
    s.undo();
    expect(store.getState()).toBe(settled);
    for (let i = 0; i < 80; i++) s.redo();
    expect(textOf('root')).toBe('v81');
  });

  it('a new edit after two undos drops both redo steps', () => {
    const s = store.getState();
    s.updateNodeText('root', 'a');
    s.updateNodeText('root', 'b');
    s.updateNodeText('root', 'c');
    s.undo();
    s.undo();
    s.updateNodeText('root', 'x');
    const state = store.getState();
    expect(state.history).toHaveLength(2);
    s.redo();
    expect(store.getState()).toBe(state);
    expect(textOf('root')).toBe('x');
  });

  it('undo and redo restore all five document fields and keep selection and editing', () => {
    const s = store.getState();
    const a = s.addChild('root')!;
    s.addRelationship('root', a);
    store.setState({ boundaries: [{ nodeIds: [a] }] });
    s.setAnchorOverride(`e:root:${a}`, 'from', 1);
    s.setManualPosition(a, 5, 5);
    const edited = store.getState();
    s.deleteNode(a);
    s.selectNode('root');
    s.startEditing('root');
    s.undo();
    const back = store.getState();
    for (const key of ['root', 'relationships', 'boundaries', 'manualPositions', 'anchorOverrides'] as const) {
      expect(back[key]).toEqual(edited[key]);
    }
    expect(back.selectedNodeId).toBe('root');
    expect(back.editingNodeId).toBe('root');
  });

  it('marks the project unsaved after a save and an undo, and after a redo', () => {
    const s = store.getState();
    s.updateNodeText('root', 'x');
    s.setProjectPath('/tmp/saved.twkm');
    expect(store.getState().isDirty).toBe(false);
    s.undo();
    expect(store.getState().isDirty).toBe(true);
    s.setProjectPath('/tmp/saved.twkm');
    s.redo();
    expect(store.getState().isDirty).toBe(true);
  });

  it('history entries are never changed by later edits', () => {
    const s = store.getState();
    const a = s.addChild('root')!;
    s.updateNodeText(a, 'one');
    const entry = store.getState().history[1];
    const frozen = JSON.stringify(entry);
    s.updateNodeText(a, 'two');
    s.toggleMarker(a, 'star');
    s.updateNodeStyle(a, { shape: 'ellipse' });
    s.undo();
    s.undo();
    s.addChild(a);
    expect(JSON.stringify(entry)).toBe(frozen);
  });
});

describe('autosave and the unsaved mark', () => {
  it('in the web build every change that marks the project unsaved re-arms the 2 s autosave', () => {
    vi.useFakeTimers();
    const persist = vi.spyOn(store.getState(), '_persistLocal');
    store.setState({ _persistLocal: persist } as never);
    const s = store.getState();
    for (const change of [
      () => s.addChild('root'),
      () => s.setManualPosition('root', 1, 1),
      () => s.clearManualPosition('root'),
      () => s.setAnchorOverride('e:a:b', 'to', 1),
      () => s.setProjectName('Renamed'),
      () => s.undo(),
      () => s.redo(),
    ]) {
      change();
      vi.advanceTimersByTime(1999);
      expect(persist).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(persist).toHaveBeenCalledTimes(1);
      persist.mockClear();
    }
  });

  it('a steady stream of changes still autosaves at most 2 s after the first unsaved one', () => {
    vi.useFakeTimers();
    const persist = vi.spyOn(store.getState(), '_persistLocal');
    store.setState({ _persistLocal: persist } as never);
    // A change every 500 ms, as an interval action makes them, for 5 s.
    for (let t = 0; t < 5000; t += 500) {
      store.getState().setNodeVar('root', 'tick', t);
      vi.advanceTimersByTime(500);
      expect(persist).toHaveBeenCalledTimes(Math.floor((t + 500) / 2000));
    }
    // Once the stream ends, the last change is written 2 s after the first change since the last write.
    vi.advanceTimersByTime(2000);
    expect(persist).toHaveBeenCalledTimes(3);
  });

  it('the web autosave writes the compact project under "tw_autosave"', () => {
    vi.useFakeTimers();
    const items = new Map<string, string>();
    vi.stubGlobal('localStorage', { setItem: (k: string, v: string) => items.set(k, v) });
    try {
      store.getState().setProjectName('Saved locally');
      vi.advanceTimersByTime(2000);
      expect(JSON.parse(items.get('tw_autosave')!)).toEqual(store.getState().getSerializableState());
      expect(items.get('tw_autosave')).not.toContain('\n');
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('on the desktop no autosave timer runs; _persistLocal saves to the file only when there is one', async () => {
    vi.useFakeTimers();
    const saveProject = vi.fn(async () => '/p.twkm');
    const saveLastProject = vi.fn(async () => true);
    (globalThis as { window?: unknown }).window = { electronAPI: { saveProject, saveLastProject } };
    const s = store.getState();
    s.addChild('root');
    vi.advanceTimersByTime(5000);
    expect(saveProject).not.toHaveBeenCalled();
    s._persistLocal();
    expect(saveProject).not.toHaveBeenCalled();
    s.setProjectPath('/p.twkm');
    s._persistLocal();
    expect(saveProject).toHaveBeenCalledWith('/p.twkm', store.getState().getSerializableState());
  });

  it('_saveLastProject records the cloud project, else the file, else nothing, and only with the bridge', () => {
    const saveLastProject = vi.fn(async () => true);
    store.getState()._saveLastProject();
    (globalThis as { window?: unknown }).window = { electronAPI: { saveLastProject } };
    store.getState()._saveLastProject();
    store.setState({ projectPath: '/f.twkm' });
    store.getState()._saveLastProject();
    store.setState({ cloudProjectId: 'c1' });
    store.getState()._saveLastProject();
    expect(saveLastProject.mock.calls).toEqual([[{ type: 'local', path: '/f.twkm' }], [{ type: 'cloud', id: 'c1' }]]);
  });

  it('opening a file records it as the last project on the desktop', () => {
    const saveLastProject = vi.fn(async () => true);
    (globalThis as { window?: unknown }).window = { electronAPI: { saveLastProject } };
    store.getState().loadFromData({}, '/docs/a.twkm');
    expect(saveLastProject).toHaveBeenCalledWith({ type: 'local', path: '/docs/a.twkm' });
  });
});

describe('cloud and live collaboration ties', () => {
  it.each([
    [true, true],
    [false, false],
  ])('loadFromData of a cloud project with cloudSync %j while signed in connects: %j', async (cloudSync, connects) => {
    signIn();
    store.getState().loadFromData({ cloudProjectId: 'cp1', cloudSync }, null);
    await flush();
    expect(serviceClient.get).toHaveBeenCalledWith('/projects/cp1');
    if (connects) expect(connectCollab).toHaveBeenCalledWith(store, 'cp1', 'token-1', auth.state.user);
    else expect(connectCollab).not.toHaveBeenCalled();
  });

  it('a cloud id from a file goes into the path as one encoded segment', async () => {
    signIn();
    store.getState().loadFromData({ cloudProjectId: '../users/me?x=1', cloudSync: false }, null);
    await flush();
    expect(serviceClient.get).toHaveBeenCalledWith('/projects/..%2Fusers%2Fme%3Fx%3D1');
  });

  it('signed out, loading a cloud project neither requests it nor connects', async () => {
    store.getState().loadFromData({ cloudProjectId: 'cp1' }, null);
    await flush();
    expect(serviceClient.get).not.toHaveBeenCalled();
    expect(connectCollab).not.toHaveBeenCalled();
  });

  it('a service that cannot be reached leaves the project open and still connects', async () => {
    signIn();
    vi.mocked(serviceClient.get).mockRejectedValueOnce(new Error('offline'));
    store.getState().loadFromData({ cloudProjectId: 'cp1' }, null);
    await flush();
    expect(store.getState().cloudProjectId).toBe('cp1');
    expect(connectCollab).toHaveBeenCalledTimes(1);
  });

  it('does not connect a project that was replaced while its request ran', async () => {
    signIn();
    store.getState().loadFromData({ cloudProjectId: 'cp1' }, null);
    store.getState().newProject();
    await flush();
    expect(connectCollab).not.toHaveBeenCalled();
  });

  it('does not connect when cloud sync was switched off while the request ran', async () => {
    signIn();
    store.getState().loadFromData({ cloudProjectId: 'cp1' }, null);
    store.setState({ cloudSync: false });
    await flush();
    expect(connectCollab).not.toHaveBeenCalled();
  });

  it('a burst of edits before the first upload makes one cloud project', async () => {
    signIn();
    store.setState({ _initialized: true });
    const s = store.getState();
    s.updateNodeNotes('root', 'a');
    s.updateNodeNotes('root', 'b');
    s.toggleMarker('root', 'star');
    await flush();
    expect(serviceClient.post).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ cloudProjectId: 'cloud-new', _cloudSyncPending: false });
  });

  it('_ensureCloudProject uploads once initialised, signed in, with cloud sync on and no cloud id', async () => {
    signIn();
    const s = store.getState();
    await s._ensureCloudProject();
    expect(serviceClient.post).not.toHaveBeenCalled();
    store.setState({ _initialized: true, isDirty: true });
    await store.getState()._ensureCloudProject();
    expect(serviceClient.post).toHaveBeenCalledWith('/projects', {
      name: 'Untitled Mind Map',
      data: expect.objectContaining({ projectName: 'Untitled Mind Map', version: 1 }),
    });
    expect(store.getState()).toMatchObject({ cloudProjectId: 'cloud-new', isDirty: false, _cloudSyncPending: false });
    expect(store.getState().lastCloudSaveAt).toMatch(/^\d{4}-\d\d-\d\dT/);
    expect(connectCollab).toHaveBeenCalledWith(store, 'cloud-new', 'token-1', auth.state.user);
    await store.getState()._ensureCloudProject();
    expect(serviceClient.post).toHaveBeenCalledTimes(1);
  });

  it('newProject while signed in with cloud sync on uploads the blank project at once', async () => {
    signIn();
    store.setState({ _initialized: true });
    store.getState().newProject();
    await flush();
    expect(serviceClient.post).toHaveBeenCalledTimes(1);
    expect(store.getState().cloudProjectId).toBe('cloud-new');
  });

  it('a failed upload goes to the diagnostic log and clears the pending flag', async () => {
    signIn();
    store.setState({ _initialized: true });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(serviceClient.post).mockRejectedValueOnce(new Error('Quota exceeded'));
    await store.getState()._ensureCloudProject();
    expect(log).toHaveBeenCalledWith('Auto cloud sync failed:', 'Quota exceeded');
    expect(store.getState()).toMatchObject({ cloudProjectId: null, _cloudSyncPending: false });
    log.mockRestore();
  });

  it.each([
    ['no cloud id', { cloudProjectId: null }, 'tok'],
    ['cloud sync off', { cloudProjectId: 'c', cloudSync: false }, 'tok'],
    ['no token', { cloudProjectId: 'c' }, null],
  ])('connectCurrentProject does nothing with %s', async (_name, state, token) => {
    store.setState(state);
    await store.getState().connectCurrentProject(token);
    expect(connectCollab).not.toHaveBeenCalled();
  });

  it('connectCurrentProject connects the open cloud project with the token and user', async () => {
    signIn();
    store.setState({ cloudProjectId: 'c' });
    await store.getState().connectCurrentProject('fresh');
    expect(connectCollab).toHaveBeenCalledWith(store, 'c', 'fresh', auth.state.user);
  });
});

describe('selection and editing', () => {
  it('selectNode publishes the selection', () => {
    store.getState().selectNode(null);
    expect(store.getState().selectedNodeId).toBeNull();
    expect(setAwarenessField).toHaveBeenCalledWith('selectedNodeId', null);
  });

  it('startEditing takes the lock, and stopEditing releases it', () => {
    const s = store.getState();
    const a = s.addChild('root')!;
    s.selectNode('root');
    vi.mocked(setAwarenessField).mockClear();
    s.startEditing(a);
    expect(store.getState()).toMatchObject({ editingNodeId: a, selectedNodeId: a });
    expect(vi.mocked(setAwarenessField).mock.calls).toEqual([['lockedNodeId', a], ['selectedNodeId', a]]);
    s.stopEditing();
    expect(store.getState().editingNodeId).toBeNull();
    expect(setAwarenessField).toHaveBeenLastCalledWith('lockedNodeId', null);
    expect(store.getState().history).toHaveLength(1);
  });

  it('startEditing of a node a collaborator is editing changes nothing', () => {
    presenceStore.setState({
      remoteUsers: { 7: { userId: 'u2', userName: 'Bo', avatarUrl: null, lockedNodeId: 'root', selectedNodeId: 'root', color: '#ff6b6b' } },
    });
    store.getState().selectNode(null);
    const before = store.getState();
    store.getState().startEditing('root');
    expect(store.getState()).toBe(before);
  });

  it('the idle timer ends editing after 60 s without input, or calls the handler when one is set', () => {
    vi.useFakeTimers();
    const s = store.getState();
    s.startEditing('root');
    vi.advanceTimersByTime(59999);
    s.resetLockIdleTimer();
    vi.advanceTimersByTime(59999);
    expect(store.getState().editingNodeId).toBe('root');
    vi.advanceTimersByTime(1);
    expect(store.getState().editingNodeId).toBeNull();

    const handler = vi.fn();
    s.setLockIdleHandler(handler);
    s.startEditing('root');
    vi.advanceTimersByTime(60000);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('updateNodeText and stopEditing cancel the idle timer', () => {
    vi.useFakeTimers();
    const handler = vi.fn();
    const s = store.getState();
    s.setLockIdleHandler(handler);
    s.startEditing('root');
    s.updateNodeText('root', 'Done');
    s.startEditing('root');
    s.stopEditing();
    vi.advanceTimersByTime(120000);
    expect(handler).not.toHaveBeenCalled();
  });

  it('getAllNodes lists visible nodes in pre-order with their depth', () => {
    const s = store.getState();
    const a = s.addChild('root')!;
    const a1 = s.addChild(a)!;
    const b = s.addChild('root')!;
    expect(s.getAllNodes().map((n) => [n.id, n.depth])).toEqual([['root', 0], [a, 1], [a1, 2], [b, 1]]);
    s.toggleCollapse(a);
    expect(store.getState().getAllNodes().map((n) => n.id)).toEqual(['root', a, b]);
    s.toggleCollapse('root');
    expect(store.getState().getAllNodes()).toEqual([{ ...store.getState().root, depth: 0 }]);
  });
});

describe('operations joined from other modules', () => {
  it('dismissNotification removes the entry at that position', () => {
    store.setState({ actionNotifications: ['a', 'b', 'c'] });
    store.getState().dismissNotification(1);
    expect(store.getState().actionNotifications).toEqual(['a', 'c']);
  });

  it('setNodeFormula and removeNodeFormula are one undo step each', () => {
    const s = store.getState();
    s.setNodeFormula('root', 'progress', '=1+1');
    expect(store.getState().findNode('root')!.formulas).toEqual({ progress: '=1+1' });
    s.removeNodeFormula('root', 'progress');
    expect(store.getState().findNode('root')!.formulas).toEqual({});
    expect(store.getState().history).toHaveLength(2);
    s.undo();
    expect(store.getState().findNode('root')!.formulas).toEqual({ progress: '=1+1' });
  });

  it('initializeProject in the web build opens the local autosave once', async () => {
    const saved = JSON.stringify({ projectName: 'Autosaved', root: createNode('Back', { id: 'root' }) });
    vi.stubGlobal('localStorage', { getItem: () => saved, setItem: () => {} });
    try {
      await store.getState().initializeProject();
      expect(store.getState()).toMatchObject({ projectName: 'Autosaved', _initStarted: true, _initialized: true, projectGeneration: 1 });
      await store.getState().initializeProject();
      expect(store.getState().projectGeneration).toBe(1);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
