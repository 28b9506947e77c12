// Two people on one cloud project: a stand-in with two members of a project, and a web page for each
// in its own browser context, signed in and connected live. Pages are read through what they draw.
import type { Page } from 'playwright-core';
import { openPage, type Session } from './harness';
import { routeToStandIn, startRoutedStandIn, type SocketSwitch } from '../service/routing';
import type { StandIn } from '../service/standIn';

export interface Member { email: string; password: string; name: string }
export const ann: Member = { email: 'ann@example.com', password: 'password1', name: 'Ann Archer' };
export const bob: Member = { email: 'bob@example.com', password: 'password1', name: 'Bob Baker' };

async function call(service: StandIn, path: string, body: unknown, token?: string): Promise<Record<string, unknown>> {
  const res = await fetch(service.url + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${path}: ${res.status} ${await res.text()}`);
  return res.json() as Promise<Record<string, unknown>>;
}

/** A project document with a root and `children` leaves named "Leaf 1" ... */
export function projectData(children: number, name = 'Team plan'): Record<string, unknown> {
  const node = (id: string, text: string, kids: unknown[] = []) => ({
    id, text, type: 'text', imageUrl: '', size: null, collapsed: false, notes: '', markers: [], formulas: {}, vars: {},
    actions: [], style: { backgroundColor: null, textColor: null, borderColor: null, shape: 'rounded-rect', fontSize: null },
    children: kids,
  });
  const leaves = Array.from({ length: children }, (_, i) => node(`n${i + 1}`, `Leaf ${i + 1}`));
  return { version: 1, projectName: name, root: node('root', name, leaves), relationships: [], boundaries: [],
    manualPositions: {}, anchorOverrides: {} };
}

/** Starts the stand-in with Ann and Bob, and a project of Ann's shared with Bob for editing. */
export async function startSharedProject(data = projectData(3)): Promise<{ service: StandIn; projectId: string }> {
  const service = await startRoutedStandIn();
  for (const m of [ann, bob]) service.addUser(m.email, m.password, m.name);
  const { accessToken } = await call(service, '/api/auth/login', { email: ann.email, password: ann.password, platform: 'web', deviceLabel: 'test' });
  const { id } = await call(service, '/api/projects', { name: data.projectName, data }, accessToken as string);
  await call(service, `/api/projects/${encodeURIComponent(id as string)}/shares`, { email: bob.email, role: 'edit' }, accessToken as string);
  return { service, projectId: id as string };
}

/**
 * A page of `member` with the cloud project open: the project is the page's last autosave, so the
 * sign-in connects it live. Resolves once the page is synced.
 */
export async function openAs(service: StandIn, member: Member, projectId: string, data: Record<string, unknown>,
  options: { viewport?: { width: number; height: number }; synced?: boolean } = {}): Promise<Session & { sockets: SocketSwitch }> {
  const autosave = JSON.stringify({ ...data, cloudProjectId: projectId, cloudSync: true });
  let sockets!: SocketSwitch;
  const opened = await openPage({
    viewport: options.viewport ?? { width: 1440, height: 720 },
    init: `localStorage.getItem('tw_autosave') || localStorage.setItem('tw_autosave', ${JSON.stringify(autosave)});`,
    prepare: async (context) => { sockets = await routeToStandIn(context, service); },
  });
  const session = { ...opened, sockets };
  const { page } = session;
  await page.waitForSelector('.auth-modal input[name=email]', { timeout: 15_000 });
  await page.fill('.auth-modal input[name=email]', member.email);
  await page.fill('.auth-modal input[name=password]', member.password);
  await page.click('.auth-submit');
  if (options.synced !== false) await waitSynced(page);
  return session;
}

/** The stand-in's id of a member. */
export function memberId(service: StandIn, member: Member): string {
  const user = [...service.users.values()].find((u) => u.email === member.email);
  if (!user) throw new Error(`${member.email} is not a user of the stand-in`);
  return user.id;
}

/** The selector of a member's avatar in the other page's collaborator strip. */
export const stripAvatar = (member: Member) => `.collaborator-strip .avatar-placeholder[title="${member.name}"]`;

export const waitSynced = (page: Page, timeout = 10_000) =>
  page.waitForSelector('.cloud-indicator[title="Synced to cloud"]', { timeout });

export const nodeText = (page: Page, id: string) =>
  page.locator(`.mind-map-node[data-node-id="${id}"] .node-text-content`).first().textContent().then((t) => (t ?? '').trim());

export async function centreOf(page: Page, id: string): Promise<{ x: number; y: number }> {
  const box = await page.locator(`.mind-map-node[data-node-id="${id}"] .node-shape`).first().boundingBox();
  if (!box) throw new Error(`node ${id} is not drawn`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}
