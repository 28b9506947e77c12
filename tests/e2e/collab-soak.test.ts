// Two live clients, each with its own connection module and store, make 1,000 random edits each against
// the stand-in's socket; afterwards both stores, both shared documents and the service's copy agree. In
// the middle one client's socket is cut and refreshed, or the client leaves and joins again from the
// state it kept, while both go on editing.
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { createHash } from 'node:crypto';
import { WebSocket as NodeWebSocket } from 'ws';
import { createStore } from 'zustand/vanilla';
import type { MindMapNode } from '../../web/document/records';
import { buildTreeFromShared } from '../../web/collab/sharedDoc';
import { ann, bob, projectData, startSharedProject } from './collabPage';
import type { StandIn } from '../service/standIn';

(globalThis as { WebSocket?: unknown }).WebSocket = NodeWebSocket;

// A cut socket refreshes its token here: the cut client signs in again.
const refresh = vi.hoisted(() => ({ next: async (): Promise<string | null> => null }));
vi.mock('../../web/account/serviceClient', async (original) => ({
  ...(await original<typeof import('../../web/account/serviceClient')>()),
  refreshAccessToken: () => refresh.next(),
}));

const editsEach = 1000;
let service: StandIn;
let projectId: string;

beforeEach(async () => {
  ({ service, projectId } = await startSharedProject(projectData(20)));
  vi.stubEnv('TW_SERVICE_ENDPOINT', service.url);
});
afterEach(() => service.close());

async function login(email: string, password: string): Promise<{ token: string; user: { id: string; name: string } }> {
  const res = await fetch(`${service.url}/api/auth/login`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, platform: 'web', deviceLabel: 'soak' }),
  });
  const body = await res.json() as { accessToken: string; user: { id: string; name: string } };
  return { token: body.accessToken, user: body.user };
}

/** A seeded pseudo-random sequence, so a failing run can be repeated. */
function random(seed: number) {
  let x = seed;
  return () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
}

function allNodes(root: MindMapNode): MindMapNode[] {
  return [root, ...root.children.flatMap(allNodes)];
}
const map = (root: MindMapNode, f: (n: MindMapNode) => MindMapNode): MindMapNode => {
  const n = f(root);
  return { ...n, children: n.children.map((c) => map(c, f)) };
};

/** One random edit of a store's tree, positions or relationships. */
function randomEdit(store: ReturnType<typeof makeStore>, rnd: () => number, who: string, i: number) {
  const s = store.getState();
  const nodes = allNodes(s.root);
  const target = nodes[Math.floor(rnd() * nodes.length)];
  const kind = rnd();
  if (kind < 0.4) {
    store.setState({ root: map(s.root, (n) => (n.id === target.id ? { ...n, text: `${who} ${i}` } : n)) });
  } else if (kind < 0.6) {
    const child = { ...target, id: `${who}-${i}`, text: `${who} new ${i}`, children: [] };
    store.setState({ root: map(s.root, (n) => (n.id === target.id ? { ...n, children: [...n.children, child] } : n)) });
  } else if (kind < 0.7 && target.id !== 'root') {
    store.setState({ root: map(s.root, (n) => ({ ...n, children: n.children.filter((c) => c.id !== target.id) })) });
  } else if (kind < 0.85) {
    store.setState({ manualPositions: { ...s.manualPositions, [target.id]: { x: Math.round(rnd() * 500), y: i } } });
  } else if (kind < 0.93) {
    store.setState({ root: map(s.root, (n) => (n.id === target.id ? { ...n, collapsed: !n.collapsed, progress: i } : n)) });
  } else {
    // One of three relationships relabelled or added: lists that both clients rewrite at once.
    const id = `r${Math.floor(rnd() * 3)}`;
    const next = { id, fromId: 'root', toId: target.id, label: `${who} ${i}`, style: { color: '#555', dashed: true } };
    const others = (s.relationships as { id: string }[]).filter((r) => r.id !== id);
    store.setState({ relationships: [...others, next] });
  }
}

function makeStore() {
  const data = projectData(20);
  return createStore<{ root: MindMapNode; projectName: string; manualPositions: Record<string, { x: number; y: number }>;
    anchorOverrides: object; relationships: unknown[]; boundaries: unknown[] }>()(() => ({
    root: data.root as MindMapNode, projectName: data.projectName as string, manualPositions: {}, anchorOverrides: {},
    relationships: [], boundaries: [],
  }));
}

/** JSON with sorted keys: equal trees hash the same whatever order their fields were written in. */
const canonical = (v: unknown): string => {
  if (Array.isArray(v)) return `[${v.map(canonical).join(',')}]`;
  if (v && typeof v === 'object') {
    return `{${Object.keys(v).sort().map((k) => `${JSON.stringify(k)}:${canonical((v as Record<string, unknown>)[k])}`).join(',')}}`;
  }
  return JSON.stringify(v ?? null);
};
const digest = (root: MindMapNode) => createHash('sha256').update(canonical(root)).digest('hex');

test.each([
  ['without a reconnect', 'none'],
  ['with Bob\'s socket cut and refreshed in the middle', 'cut'],
  ['with Bob leaving and joining again from his kept state in the middle', 'rejoin'],
] as const)('two clients making 1,000 random edits each end with identical documents, %s', async (_name, middle) => {
  const clients: { collab: typeof import('../../web/collab/connection'); kept: typeof import('../../web/collab/keptState');
    store: ReturnType<typeof makeStore>; rnd: () => number; who: string; token: string; user: { id: string } }[] = [];
  for (const [member, seed] of [[ann, 1], [bob, 2]] as const) {
    vi.resetModules();
    const collab = await import('../../web/collab/connection');
    const kept = await import('../../web/collab/keptState');
    const { token, user } = await login(member.email, member.password);
    const store = makeStore();
    collab.connectCollab(store, projectId, token, user);
    clients.push({ collab, kept, store, rnd: random(seed), who: member.name.split(' ')[0], token, user });
  }
  const synced = () => clients.every((c) => c.collab.getCollabStatus().state === 'connected');
  await vi.waitFor(() => expect(synced()).toBe(true), { timeout: 5000 });
  const bobClient = clients[1];
  refresh.next = async () => (await login(bob.email, bob.password)).token;

  const started = Date.now();
  for (let i = 0; i < editsEach; i++) {
    if (i === editsEach / 2 && middle === 'cut') service.collab.drop(projectId, bobClient.user.id);
    if (i === editsEach / 2 && middle === 'rejoin') {
      await bobClient.kept.takeSharedState(projectId)!();
      bobClient.collab.disconnectCollab();
    }
    if (i === editsEach / 2 + 100 && middle === 'rejoin') {
      bobClient.collab.connectCollab(bobClient.store, projectId, bobClient.token, bobClient.user);
    }
    for (const c of clients) randomEdit(c.store, c.rnd, c.who, i);
    // A few edits per push window, and remote updates arriving in between.
    if (i % 3 === 0) await new Promise((r) => setTimeout(r, 5));
  }
  await vi.waitFor(() => expect(synced()).toBe(true), { timeout: 5000 });
  if (middle === 'cut') expect(service.collab.openedAt(projectId, bobClient.user.id)).toBeGreaterThan(started);
  // Quiet: the last pushes (50 ms) have gone out and come back.
  await new Promise((r) => setTimeout(r, 600));
  const trees = clients.map((c) => c.store.getState().root);
  const served = buildTreeFromShared(service.collab.document(projectId)!.getMap('nodes'), 'root')!;
  const summary = (root: MindMapNode) => ({ count: allNodes(root).length, hash: digest(root) });
  expect(summary(trees[0])).toEqual(summary(served));
  expect(summary(trees[1])).toEqual(summary(served));
  expect(clients[0].store.getState().manualPositions).toEqual(clients[1].store.getState().manualPositions);
  const relationships = clients[0].store.getState().relationships as { id: string }[];
  expect(clients[1].store.getState().relationships).toEqual(relationships);
  expect(new Set(relationships.map((r) => r.id)).size).toBe(relationships.length);
  expect(service.collab.document(projectId)!.getArray('relationships').length).toBe(relationships.length);
  expect(Date.now() - started).toBeLessThan(30_000);
  for (const c of clients) c.collab.disconnectCollab();
}, 60_000);
