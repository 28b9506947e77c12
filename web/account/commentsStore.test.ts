import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCommentsStore, formatCommentAge, type CommentsStore, type ProjectComment } from './commentsStore';
import { serviceClient } from './serviceClient';

vi.mock('./serviceClient', () => ({
  pathId: (id: string) => encodeURIComponent(id),
  serviceClient: { get: vi.fn(), post: vi.fn(), put: vi.fn(), delete: vi.fn(), patch: vi.fn() },
}));

const comment = (id: string, node_id: string, resolved = false): ProjectComment => ({
  id, node_id, text: id, resolved, user_id: 'u1', user_name: 'Ann', user_avatar: null, created_at: '2026-01-01T00:00:00Z',
});
function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((ok) => { resolve = ok; });
  return { promise, resolve };
}
const flush = () => new Promise((r) => setTimeout(r, 0));

let store: CommentsStore;
beforeEach(() => {
  vi.resetAllMocks();
  store = createCommentsStore();
});
afterEach(() => {
  store.getState().stopPolling();
  vi.useRealTimers();
});

describe('formatCommentAge', () => {
  const now = Date.parse('2026-06-15T12:00:00Z');
  it.each([
    [-60_000, 'just now'],
    [59_000, 'just now'],
    [60_000, '1m ago'],
    [90 * 60_000, '1h ago'],
    [50 * 3_600_000, '2d ago'],
  ])('%i ms ago reads %j', (ago, text) => {
    expect(formatCommentAge(new Date(now - ago).toISOString(), now)).toBe(text);
  });
});

describe('comments store', () => {
  it('counts unresolved comments per node', () => {
    store.setState({ comments: [...Array.from({ length: 10 }, (_, i) => comment(`a${i}`, 'n1')), comment('b', 'n2', true)] });
    expect(store.getState().getCommentCounts()).toEqual({ n1: 10 });
    expect(store.getState().getUnresolvedCount()).toBe(10);
  });

  it('fetches at once for a project, then every 15 s while polling; stopping ends the requests', async () => {
    vi.useFakeTimers();
    vi.mocked(serviceClient.get).mockResolvedValue([comment('a', 'n1')]);
    store.getState().setProjectId('p1');
    store.getState().startPolling();
    await vi.advanceTimersByTimeAsync(0);
    expect(serviceClient.get).toHaveBeenCalledWith('/projects/p1/comments');
    expect(store.getState().comments).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(serviceClient.get).toHaveBeenCalledTimes(3);
    store.getState().stopPolling();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(serviceClient.get).toHaveBeenCalledTimes(3);
  });

  it('drops answered entries of the wrong shape and shows the rest', async () => {
    const good = comment('a', 'n1');
    vi.mocked(serviceClient.get).mockResolvedValueOnce([null, good, 'x', { id: 'b', text: 'no node' },
      { ...comment('c', 'n2'), text: { bold: true } }, { ...comment('d', 'n2'), user_name: 5, user_avatar: {}, resolved: 'yes' }]);
    store.getState().setProjectId('p1');
    await flush();
    expect(store.getState().comments).toEqual([good, { ...comment('d', 'n2'), user_name: null, user_avatar: null, resolved: false }]);
    expect(store.getState().getUnresolvedCount()).toBe(2);
    expect(store.getState().getCommentCounts()).toEqual({ n1: 1, n2: 1 });

    // A created or changed comment of the wrong shape changes nothing.
    vi.mocked(serviceClient.post).mockResolvedValueOnce(null);
    vi.mocked(serviceClient.patch).mockResolvedValueOnce('resolved');
    expect(await store.getState().addComment('n1', 'hi')).toBeUndefined();
    await store.getState().resolveComment('a', true);
    expect(store.getState().comments).toHaveLength(2);
    expect(store.getState().comments[0]).toEqual(good);
  });

  it('answers for a project that is no longer held are dropped', async () => {
    const fetch = deferred<ProjectComment[]>();
    const post = deferred<ProjectComment>();
    vi.mocked(serviceClient.get).mockReturnValueOnce(fetch.promise).mockResolvedValue([]);
    vi.mocked(serviceClient.post).mockReturnValueOnce(post.promise);
    store.getState().setProjectId('p1');
    const adding = store.getState().addComment('n1', 'late');
    store.getState().setProjectId('p2');
    fetch.resolve([comment('old', 'n1')]);
    post.resolve(comment('late', 'n1'));
    expect(await adding).toBeUndefined();
    await flush();
    expect(store.getState()).toMatchObject({ projectId: 'p2', comments: [] });
  });

  it('a failed request records its message and keeps the list; without a project nothing is sent', async () => {
    store.getState().setProjectId(null);
    expect(await store.getState().addComment('n1', 'x')).toBeUndefined();
    expect(serviceClient.post).not.toHaveBeenCalled();

    vi.mocked(serviceClient.get).mockResolvedValueOnce([comment('a', 'n1')]);
    store.getState().setProjectId('p1');
    await flush();
    vi.mocked(serviceClient.post).mockRejectedValueOnce(new Error('Not allowed'));
    expect(await store.getState().addComment('n1', 'x')).toBeUndefined();
    expect(store.getState()).toMatchObject({ error: 'Not allowed', comments: [comment('a', 'n1')] });
  });

  it('resolving merges the answer; deleting removes the comment', async () => {
    vi.mocked(serviceClient.get).mockResolvedValueOnce([comment('a', 'n1'), comment('b', 'n1')]);
    store.getState().setProjectId('p1');
    await flush();
    vi.mocked(serviceClient.patch).mockResolvedValueOnce({ ...comment('a', 'n1'), resolved: true });
    await store.getState().resolveComment('a', true);
    expect(serviceClient.patch).toHaveBeenCalledWith('/projects/p1/comments/a', { resolved: true });
    vi.mocked(serviceClient.delete).mockResolvedValueOnce({ success: true });
    await store.getState().deleteComment('b');
    expect(store.getState().comments).toEqual([{ ...comment('a', 'n1'), resolved: true }]);
  });
});
