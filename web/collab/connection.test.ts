import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { WebSocket as NodeWebSocket } from 'ws';
import * as Y from 'yjs';
import { WebsocketProvider } from 'y-websocket';
import { createStore } from 'zustand/vanilla';
import { attachCollabSocket, type CollabSocket } from '../../tests/service/collabSocket';
import { createNode } from '../document/tree';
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
let presenceStore: typeof import('./presenceStore').presenceStore;
beforeEach(async () => {
  vi.resetModules();
  collab = await import('./connection');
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

describe('collabServerUrl', () => {
  it.each([
    ['https://api.example.test', 'wss://api.example.test/yjs'],
    ['http://127.0.0.1:4000/', 'ws://127.0.0.1:4000/yjs'],
  ])('%s', (endpointUrl, url) => expect(collab.collabServerUrl(endpointUrl)).toBe(url));
});
