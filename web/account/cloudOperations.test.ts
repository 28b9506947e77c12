import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createDocumentStore } from '../app/documentStore';
import { type DocumentStore } from '../document/store';
import { connectCollab, disconnectCollab } from '../collab/connection';
import { serviceClient } from './serviceClient';

vi.mock('../collab/connection', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../collab/connection')>()),
  connectCollab: vi.fn(),
  disconnectCollab: vi.fn(),
  setAwarenessField: vi.fn(),
}));

const auth = vi.hoisted(() => ({
  state: { isAuthenticated: true, accessToken: 'tok' as string | null, user: { id: 'u1' } as unknown },
}));
vi.mock('./getAuthStore', () => ({ getAuthStore: async () => ({ getState: () => auth.state }) }));
vi.mock('./serviceClient', () => ({
  pathId: (id: string) => encodeURIComponent(id),
  serviceClient: { get: vi.fn(), post: vi.fn(), put: vi.fn(), delete: vi.fn(), patch: vi.fn() },
}));

/** A request the test answers when it chooses. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((ok, fail) => { resolve = ok; reject = fail; });
  return { promise, resolve, reject };
}
const flush = () => new Promise((r) => setTimeout(r, 0));

let store: DocumentStore;
const st = () => store.getState();
beforeEach(() => {
  vi.resetAllMocks();
  auth.state = { isAuthenticated: true, accessToken: 'tok', user: { id: 'u1' } };
  store = createDocumentStore();
  store.setState({ _initialized: true });
});

describe('automatic first upload', () => {
  it('an edit during the upload keeps the project unsaved; an upload with no edit since clears it', async () => {
    const post = deferred<{ id: string }>();
    vi.mocked(serviceClient.post).mockReturnValueOnce(post.promise);
    st().updateNodeNotes('root', 'first');
    await flush();
    expect(serviceClient.post).toHaveBeenCalledTimes(1);
    st().updateNodeNotes('root', 'during the upload');
    post.resolve({ id: 'c1' });
    await flush();
    expect(st()).toMatchObject({ cloudProjectId: 'c1', isDirty: true });

    store.setState({ cloudProjectId: null });
    vi.mocked(serviceClient.post).mockResolvedValueOnce({ id: 'c2' });
    st().updateNodeNotes('root', 'alone');
    await flush();
    expect(st()).toMatchObject({ cloudProjectId: 'c2', isDirty: false });
  });

  it('never clears the unsaved mark of a project that has a file', async () => {
    vi.mocked(serviceClient.post).mockResolvedValueOnce({ id: 'c1' });
    store.setState({ projectPath: '/docs/a.twkm' });
    st().updateNodeNotes('root', 'x');
    await flush();
    expect(st()).toMatchObject({ cloudProjectId: 'c1', isDirty: true });
  });

  it('an answer for a project that is no longer open is dropped', async () => {
    const post = deferred<{ id: string }>();
    vi.mocked(serviceClient.post).mockReturnValueOnce(post.promise).mockReturnValue(new Promise(() => {}));
    st().updateNodeNotes('root', 'x');
    st().loadFromData({ projectName: 'Other', cloudSync: false }, null);
    post.resolve({ id: 'c1' });
    await flush();
    expect(st()).toMatchObject({ projectName: 'Other', cloudProjectId: null, _cloudSyncPending: false });
    expect(connectCollab).not.toHaveBeenCalled();
  });
});

describe('saveToCloud', () => {
  it('started during the first upload waits for it and updates that project', async () => {
    const post = deferred<{ id: string }>();
    vi.mocked(serviceClient.post).mockReturnValueOnce(post.promise);
    vi.mocked(serviceClient.put).mockResolvedValueOnce({});
    st().updateNodeNotes('root', 'x');
    const saving = st().saveToCloud();
    post.resolve({ id: 'c1' });
    expect(await saving).toEqual({ success: true });
    expect(serviceClient.post).toHaveBeenCalledTimes(1);
    expect(serviceClient.put).toHaveBeenCalledWith('/projects/c1', expect.objectContaining({ name: 'Untitled Mind Map' }));
    expect(st()).toMatchObject({ cloudProjectId: 'c1', isDirty: false, cloudSaving: false });
  });

  it('while it creates the project, edits start no second upload', async () => {
    const post = deferred<{ id: string }>();
    vi.mocked(serviceClient.post).mockReturnValueOnce(post.promise);
    const saving = st().saveToCloud();
    await flush();
    st().updateNodeNotes('root', 'x');
    post.resolve({ id: 'c1' });
    expect(await saving).toEqual({ success: true });
    expect(serviceClient.post).toHaveBeenCalledTimes(1);
    expect(connectCollab).toHaveBeenCalledWith(store, 'c1', 'tok', auth.state.user);
    // The edit came after the snapshot that was sent.
    expect(st().isDirty).toBe(true);
  });

  it('answers "Already saving" to a second press and the service\'s text on failure', async () => {
    store.setState({ cloudProjectId: 'c1', isDirty: true });
    const put = deferred<unknown>();
    vi.mocked(serviceClient.put).mockReturnValueOnce(put.promise);
    const first = st().saveToCloud();
    expect(await st().saveToCloud()).toEqual({ success: false, error: 'Already saving' });
    put.reject(new Error('Not allowed'));
    expect(await first).toEqual({ success: false, error: 'Not allowed' });
    expect(st()).toMatchObject({ isDirty: true, cloudSaving: false });
  });

  it('a project with a file stays unsaved after a cloud save', async () => {
    store.setState({ cloudProjectId: 'c1', projectPath: '/docs/a.twkm', isDirty: true });
    vi.mocked(serviceClient.put).mockResolvedValueOnce({});
    expect(await st().saveToCloud()).toEqual({ success: true });
    expect(st().isDirty).toBe(true);
  });

  it('a created id is not given to a project opened meanwhile', async () => {
    const post = deferred<{ id: string }>();
    vi.mocked(serviceClient.post).mockReturnValueOnce(post.promise);
    store.setState({ cloudSync: false });
    const saving = st().saveToCloud();
    await flush();
    st().loadFromData({ projectName: 'Other', cloudSync: false }, null);
    post.resolve({ id: 'c1' });
    expect((await saving).success).toBe(false);
    expect(st()).toMatchObject({ projectName: 'Other', cloudProjectId: null });
  });
});

describe('loadFromCloud', () => {
  it('opens the service\'s project under its service name, completing what the document lacks', async () => {
    vi.mocked(serviceClient.get).mockResolvedValueOnce({
      id: 'c9', name: 'From the service', updated_at: '2026-01-02T03:04:05Z', data: { projectName: 'In the file', cloudSync: false },
    });
    store.setState({ projectPath: '/a.twkm', cloudSync: true, isDirty: true });
    const generation = st().projectGeneration;
    expect(await st().loadFromCloud('c9')).toEqual({ success: true });
    expect(st()).toMatchObject({
      projectName: 'From the service', projectPath: null, cloudProjectId: 'c9', cloudSync: true,
      lastCloudSaveAt: '2026-01-02T03:04:05Z', isDirty: false, historyIndex: -1, selectedNodeId: 'root',
      projectGeneration: generation + 1, cloudLoading: false,
    });
    expect(st().root).toMatchObject({ id: 'root', text: 'Central Topic' });
    expect(disconnectCollab).toHaveBeenCalled();
    expect(connectCollab).toHaveBeenCalledWith(store, 'c9', 'tok', auth.state.user, { fromService: true });
  });

  it('selects the root of the opened project, whatever its id', async () => {
    vi.mocked(serviceClient.get).mockResolvedValueOnce({
      id: 'c7', name: 'Own root', data: { root: { id: 'top', text: 'Top', children: [{ id: 'kid', text: 'Kid' }] } },
    });
    st().startEditing('root');
    expect(await st().loadFromCloud('c7')).toEqual({ success: true });
    expect(st()).toMatchObject({ selectedNodeId: 'top', editingNodeId: null });
  });

  it('a failed or superseded load leaves the open project as it is', async () => {
    vi.mocked(serviceClient.get).mockRejectedValueOnce(new Error('Project not found'));
    st().setProjectName('Mine');
    expect(await st().loadFromCloud('gone')).toEqual({ success: false, error: 'Project not found' });
    expect(st().projectName).toBe('Mine');

    const get = deferred<unknown>();
    vi.mocked(serviceClient.get).mockReturnValueOnce(get.promise);
    const loading = st().loadFromCloud('late');
    st().loadFromData({ projectName: 'Chosen later', cloudSync: false }, null);
    get.resolve({ id: 'late', name: 'Late', updated_at: 'x', data: {} });
    expect((await loading).success).toBe(false);
    expect(st()).toMatchObject({ projectName: 'Chosen later', cloudProjectId: null });
  });
});

describe('deleting and the sync switch', () => {
  it('deleting the open cloud project forgets its id and ends its live connection; another id changes nothing', async () => {
    vi.mocked(serviceClient.delete).mockResolvedValue({ success: true });
    store.setState({ cloudProjectId: 'c1', lastCloudSaveAt: 'then' });
    await st().deleteCloudProject('other');
    expect(disconnectCollab).not.toHaveBeenCalled();
    expect(st().cloudProjectId).toBe('c1');
    await st().deleteCloudProject('c1');
    expect(serviceClient.delete).toHaveBeenLastCalledWith('/projects/c1');
    expect(disconnectCollab).toHaveBeenCalledTimes(1);
    expect(st()).toMatchObject({ cloudProjectId: null, lastCloudSaveAt: null });
  });

  it('a refused delete raises and keeps the id', async () => {
    vi.mocked(serviceClient.delete).mockRejectedValueOnce(new Error('Not allowed'));
    store.setState({ cloudProjectId: 'c1' });
    await expect(st().deleteCloudProject('c1')).rejects.toThrow('Not allowed');
    expect(st().cloudProjectId).toBe('c1');
  });

  it('switching sync off ends collaboration, on uploads a project without an id; both rewrite the file', async () => {
    const saveProject = vi.fn(async () => '/a.twkm');
    (globalThis as { window?: unknown }).window = { electronAPI: { saveProject } };
    try {
      vi.mocked(serviceClient.post).mockResolvedValueOnce({ id: 'c1' });
      store.setState({ projectPath: '/a.twkm' });
      st().setCloudSync(false);
      expect(disconnectCollab).toHaveBeenCalled();
      expect(saveProject).toHaveBeenLastCalledWith('/a.twkm', expect.objectContaining({ cloudSync: false }));
      st().setCloudSync(true);
      await flush();
      expect(serviceClient.post).toHaveBeenCalledTimes(1);
      expect(saveProject).toHaveBeenLastCalledWith('/a.twkm', expect.objectContaining({ cloudSync: true, cloudProjectId: 'c1' }));
    } finally {
      delete (globalThis as { window?: unknown }).window;
    }
  });

  it('listCloudProjects answers the service\'s list', async () => {
    vi.mocked(serviceClient.get).mockResolvedValueOnce({ projects: [{ id: 'a', name: 'A', updated_at: 't' }] });
    expect(await st().listCloudProjects()).toEqual([{ id: 'a', name: 'A', updated_at: 't' }]);
  });

  it('listCloudProjects drops entries of the wrong shape and keeps the rest', async () => {
    const good = { id: 'a', name: 'A', updated_at: 't', role: 'edit' };
    vi.mocked(serviceClient.get).mockResolvedValueOnce({
      projects: [null, good, 7, 'p', [], { name: 'no id' }, { id: '', name: 'empty id' }, { id: 'b', name: { text: 'B' } },
        { id: 'c', name: 'C' }],
    });
    expect(await st().listCloudProjects()).toEqual([good, { id: 'c', name: 'C' }]);
  });
});
