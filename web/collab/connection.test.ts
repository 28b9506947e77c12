import 'fake-indexeddb/auto';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { WebSocket as NodeWebSocket } from 'ws';
import * as Y from 'yjs';
import { WebsocketProvider } from 'y-websocket';
import { createStore } from 'zustand/vanilla';
import { attachCollabSocket, type CollabSocket } from '../../tests/service/collabSocket';
import { createNode } from '../document/tree';
import { attachSharedDoc, pushLocalToShared } from './sharedDoc';
import type { MindMapNode } from '../document/records';

const refresh = vi.hoisted(() => ({ next: null as string | null, calls: 0 }));
vi.mock('../account/serviceClient', () => ({
  refreshAccessToken: vi.fn(async () => { refresh.calls += 1; return refresh.next; }),
}));
vi.mock('../account/getAuthStore', () => ({
  getAuthStore: async () => ({ getState: () => ({ user: { id: 'ann', name: 'Ann' } }) }),
}));

(globalThis as { WebSocket?: unknown }).WebSocket = NodeWebSocket;

let server: Server;
let socket: CollabSocket;
let endpoint = '';
const tokens = new Map([['t-ann', 'ann'], ['t-bob', 'bob'], ['t-eve', 'eve']]);
const members = new Set(['ann', 'bob']);

beforeAll(async () => {
  server = createServer((_req, res) => res.end());
  socket = attachCollabSocket(server, {
    userOf: (t) => tokens.get(t) ?? null,
    mayOpen: (user) => members.has(user),
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  endpoint = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  vi.stubEnv('TW_SERVICE_ENDPOINT', endpoint);
});
afterAll(async () => {
  socket.close();
  await new Promise((ok) => server.close(ok));
});

// The module reads the endpoint when it loads, so each test loads it afresh.
let collab: typeof import('./connection');
let kept: typeof import('./keptState');
let presenceStore: typeof import('./presenceStore').presenceStore;
beforeEach(async () => {
  vi.resetModules();
  collab = await import('./connection');
  kept = await import('./keptState');
  presenceStore = (await import('./presenceStore')).presenceStore;
  refresh.next = null;
  refresh.calls = 0;
});
afterEach(() => collab.disconnectCollab());

let roomCount = 0;
const room = () => `p/${++roomCount} x`;

function tree(text: string): MindMapNode {
  return createNode(text, { id: 'root', children: [createNode('child', { id: 'c' })] });
}
function pageStore(text: string) {
  return createStore<Record<string, unknown>>()(() => ({
    root: tree(text), projectName: 'P', relationships: [], boundaries: [], manualPositions: {}, anchorOverrides: {},
  }));
}
/** A collaborator that speaks to the socket with its own provider. */
function peer(projectId: string, token = 't-bob') {
  const doc = new Y.Doc();
  const provider = new WebsocketProvider(`${endpoint.replace('http', 'ws')}/yjs`, encodeURIComponent(projectId), doc,
    { params: { token }, disableBc: true });
  provider.awareness.setLocalState({ userId: 'bob', userName: 'Bob', avatarUrl: null, lockedNodeId: 'c', selectedNodeId: 'c' });
  return { doc, provider, done: () => { provider.destroy(); doc.destroy(); } };
}
/** The peer writes a project into the room, as a page that joined before did. */
async function peerWithProject(projectId: string, text: string) {
  const bob = peer(projectId);
  await until(() => bob.provider.synced, 'peer synced');
  const holder = pageStore(text);
  attachSharedDoc(holder, bob.doc);
  pushLocalToShared(holder);
  return bob;
}
const nodeText = (doc: Y.Doc, id: string) => ((doc.getMap('nodes').get(id) as Y.Map<unknown> | undefined)?.get('text'));
const rename = (store: ReturnType<typeof pageStore>, id: string, text: string) => {
  const rename = (n: MindMapNode): MindMapNode => (n.id === id ? { ...n, text } : { ...n, children: n.children.map(rename) });
  store.setState({ root: rename(store.getState().root as MindMapNode) });
};
const storeText = (store: ReturnType<typeof pageStore>, id: string) => {
  const find = (n: MindMapNode): MindMapNode | undefined => (n.id === id ? n : n.children.map(find).find(Boolean));
  return find(store.getState().root as MindMapNode)?.text;
};
const rootText = (doc: Y.Doc) => ((doc.getMap('nodes').get('root') as Y.Map<unknown> | undefined)?.get('text'));

async function until(check: () => boolean, what: string, ms = 3000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}
const statusOf = () => collab.getCollabStatus();

describe('a live connection', () => {
  it('seeds an empty service copy, pushes one edit 50 ms later and shows the collaborator', async () => {
    const id = room();
    const store = pageStore('Mine');
    const seen: string[] = [];
    const stop = collab.subscribeCollabStatus((s) => seen.push(s.state));
    collab.connectCollab(store, id, 't-ann', { id: 'ann', name: 'Ann' });
    await until(() => statusOf().state === 'connected', 'connected');
    const bob = peer(id);
    await until(() => rootText(bob.doc) === 'Mine', 'seed at the peer');
    await until(() => presenceStore.getState().getLockedNodes().c?.userName === 'Bob', 'presence');
    expect(presenceStore.getState().getRemoteUsersList()).toEqual([{ userId: 'bob', userName: 'Bob', avatarUrl: null, color: '#778ca3' }]);

    store.setState({ root: { ...store.getState().root as MindMapNode, text: 'Edited' } });
    await until(() => rootText(bob.doc) === 'Edited', 'edit at the peer');
    (bob.doc.getMap('nodes').get('c') as Y.Map<unknown>).set('text', 'from bob');
    await until(() => (store.getState().root as MindMapNode).children[0].text === 'from bob', 'remote edit');
    // The room is the project id as one path segment.
    expect(socket.document(id)).not.toBeNull();
    stop();
    expect(seen.slice(0, 2)).toEqual(['disconnected', 'connecting']);
    expect(seen).toContain('connected');
    bob.done();
  });

  it('takes the service copy first when it has a project, so a stale replica overwrites nothing', async () => {
    const id = room();
    const bob = peer(id);
    await until(() => bob.provider.synced, 'peer synced');
    bob.doc.transact(() => {
      const nodes = bob.doc.getMap('nodes');
      const m = new Y.Map<unknown>();
      nodes.set('root', m);
      m.set('id', 'root'); m.set('text', 'Newer'); m.set('childrenIds', Y.Array.from([]));
      bob.doc.getMap('meta').set('rootId', 'root');
      bob.doc.getMap('meta').set('projectName', 'Shared');
    });
    const store = pageStore('Stale');
    collab.connectCollab(store, id, 't-ann', { id: 'ann' });
    await until(() => statusOf().state === 'connected', 'connected');
    expect(store.getState()).toMatchObject({ root: { text: 'Newer', children: [] }, projectName: 'Shared' });
    await new Promise((r) => setTimeout(r, 100));
    expect(rootText(bob.doc)).toBe('Newer');
    bob.done();
  });

  it('ending a connection first pushes the changes of its last 50 ms', async () => {
    const id = room();
    const store = pageStore('A');
    collab.connectCollab(store, id, 't-ann', null);
    await until(() => statusOf().state === 'connected', 'connected');
    store.setState({ root: { ...store.getState().root as MindMapNode, text: 'last words' } });
    collab.disconnectCollab();
    expect(statusOf()).toEqual({ state: 'disconnected', error: null });
    expect(presenceStore.getState().remoteUsers).toEqual({});
    await until(() => rootText(socket.document(id)!) === 'last words', 'the last push at the service');
  });

  it('a non-member is refused with "Access denied" and no reconnect', async () => {
    collab.connectCollab(pageStore('A'), room(), 't-eve', null);
    await until(() => statusOf().error === 'Access denied', 'access denied');
    await new Promise((r) => setTimeout(r, 400));
    expect(statusOf()).toEqual({ state: 'error', error: 'Access denied' });
    expect(refresh.calls).toBe(0);
  });

  it('after a drop refreshes the token once and reconnects the same replica, losing nothing typed', async () => {
    const id = room();
    const store = pageStore('A');
    collab.connectCollab(store, id, 't-ann', { id: 'ann', name: 'Ann' });
    await until(() => statusOf().state === 'connected', 'connected');
    tokens.set('t-ann-2', 'ann');
    refresh.next = 't-ann-2';
    socket.drop(id);
    await until(() => statusOf().state !== 'connected', 'drop seen');
    store.setState({ root: { ...store.getState().root as MindMapNode, text: 'typed offline' } });
    await until(() => statusOf().state === 'connected', 'reconnected');
    expect(refresh.calls).toBe(1);
    await until(() => rootText(socket.document(id)!) === 'typed offline', 'offline typing at the service');
  });

  it.each([
    ['the refresh gives no token', null],
    ['the new socket is dropped before it is established', 'bad-token'],
  ])('ends at "Connection lost" when %s', async (_name, next) => {
    const id = room();
    collab.connectCollab(pageStore('A'), id, 't-ann', null);
    await until(() => statusOf().state === 'connected', 'connected');
    refresh.next = next;
    socket.drop(id);
    await until(() => statusOf().error === 'Connection lost', 'connection lost');
    expect(refresh.calls).toBe(1);
  });
});

describe('edits made before a connection joins', () => {
  it('an edit made before the first synchronisation reaches the service and the other replica', async () => {
    const id = room();
    const bob = await peerWithProject(id, 'Trip');
    const store = pageStore('Trip');
    collab.connectCollab(store, id, 't-ann', { id: 'ann', name: 'Ann' });
    rename(store, 'root', 'Trip to Rome');
    await until(() => statusOf().state === 'connected', 'connected');
    await until(() => rootText(bob.doc) === 'Trip to Rome', 'the edit at the peer');
    expect(rootText(socket.document(id)!)).toBe('Trip to Rome');
    expect(storeText(store, 'root')).toBe('Trip to Rome');
    bob.done();
  });

  it('text typed while a first socket is refused with 4401 reaches the service after the refreshed reconnect', async () => {
    const id = room();
    const bob = await peerWithProject(id, 'Trip');
    tokens.set('t-ann-4', 'ann');
    refresh.next = 't-ann-4';
    const store = pageStore('Trip');
    collab.connectCollab(store, id, 't-expired', { id: 'ann', name: 'Ann' });
    rename(store, 'c', 'typed meanwhile');
    await until(() => statusOf().state === 'connected', 'connected after the refresh');
    expect(refresh.calls).toBe(1);
    await until(() => nodeText(bob.doc, 'c') === 'typed meanwhile', 'the edit at the peer');
    expect(storeText(store, 'root')).toBe('Trip');
    bob.done();
  });

  /** Ann's page connects, keeps its shared state (as its local save does) and leaves; Bob joins. */
  async function keepAndLeave(id: string, store: ReturnType<typeof pageStore>) {
    collab.connectCollab(store, id, 't-ann', { id: 'ann', name: 'Ann' });
    await until(() => statusOf().state === 'connected', 'first connection');
    await kept.takeSharedState(id)!();
    collab.disconnectCollab();
    const bob = peer(id);
    await until(() => bob.provider.synced && rootText(bob.doc) === 'Plan', 'peer synced');
    return bob;
  }

  // The page kept the state it last agreed on with the service; then, apart, Ann edits her copy and
  // Bob the service's.
  it.each([
    ['both sides', 'Ann offline', 'Bob online', { root: 'Ann offline', c: 'Bob online' }],
    ['Ann only', 'Ann offline', null, { root: 'Ann offline', c: 'child' }],
    ['Bob only (a stale replica overwrites nothing)', null, 'Bob online', { root: 'Plan', c: 'Bob online' }],
  ] as const)('joining from the kept state merges the edits of %s', async (_name, annRoot, bobChild, expected) => {
    const id = room();
    const store = pageStore('Plan');
    const bob = await keepAndLeave(id, store);
    if (bobChild) (bob.doc.getMap('nodes').get('c') as Y.Map<unknown>).set('text', bobChild);
    if (annRoot) rename(store, 'root', annRoot);

    collab.connectCollab(store, id, 't-ann', { id: 'ann', name: 'Ann' });
    await until(() => statusOf().state === 'connected', 'second connection');
    await until(() => nodeText(bob.doc, 'root') === expected.root && nodeText(bob.doc, 'c') === expected.c, 'merge at the peer');
    await until(() => storeText(store, 'c') === expected.c, 'merge in the store');
    expect(storeText(store, 'root')).toBe(expected.root);
    const served = socket.document(id)!;
    expect([nodeText(served, 'root'), nodeText(served, 'c')]).toEqual([expected.root, expected.c]);
    bob.done();
  });

  it('where both sides changed one field, one value wins and every side holds it', async () => {
    const id = room();
    const store = pageStore('Plan');
    const bob = await keepAndLeave(id, store);
    (bob.doc.getMap('nodes').get('root') as Y.Map<unknown>).set('text', 'Bob');
    rename(store, 'root', 'Ann');
    collab.connectCollab(store, id, 't-ann', null);
    await until(() => statusOf().state === 'connected', 'second connection');
    await until(() => rootText(bob.doc) === storeText(store, 'root') && rootText(socket.document(id)!) === rootText(bob.doc),
      'one value everywhere');
    expect(['Ann', 'Bob']).toContain(storeText(store, 'root'));
    bob.done();
  });
});

describe('presence across a reconnect', () => {
  it('after 10 selection changes and a refreshed reconnect, the other replica sees the selection and the lock within a second', async () => {
    const id = room();
    const store = pageStore('A');
    collab.connectCollab(store, id, 't-ann', { id: 'ann', name: 'Ann' });
    await until(() => statusOf().state === 'connected', 'connected');
    const bob = peer(id);
    const annAtBob = () => [...bob.provider.awareness.getStates().values()].find((s) => s.userId === 'ann');
    await until(() => annAtBob() !== undefined, 'Ann seen by Bob');
    for (let i = 0; i < 10; i++) collab.setAwarenessField('selectedNodeId', i % 2 ? 'root' : 'c');
    await until(() => annAtBob()?.selectedNodeId === 'root', 'the last selection at Bob');

    tokens.set('t-ann-5', 'ann');
    refresh.next = 't-ann-5';
    socket.drop(id);
    await until(() => annAtBob() === undefined, 'Ann gone at Bob');
    await until(() => statusOf().state === 'connected', 'reconnected');
    const back = Date.now();
    await until(() => annAtBob()?.selectedNodeId === 'root', 'the selection at Bob again', 1000);
    collab.setAwarenessField('lockedNodeId', 'c');
    await until(() => annAtBob()?.lockedNodeId === 'c', 'the lock at Bob', 1000);
    expect(Date.now() - back).toBeLessThan(1000);
    bob.done();
  });
});

describe('collabServerUrl', () => {
  it.each([
    ['https://api.example.test', 'wss://api.example.test/yjs'],
    ['http://127.0.0.1:4000/', 'ws://127.0.0.1:4000/yjs'],
  ])('%s', (endpointUrl, url) => expect(collab.collabServerUrl(endpointUrl)).toBe(url));
});
