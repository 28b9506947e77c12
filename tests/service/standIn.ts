// A local stand-in of the service for tests: the REST routes under /api with JSON bodies and
// {error, details} failures, bearer access tokens that expire, refresh tokens that rotate and can be
// revoked, in-memory users, projects, comments, shares, invitations and invite links, CORS for the
// page, a stand-in of Google's authorization page, the download area (the update feed and its packages),
// and switches for delays and refusals.
// It listens on 127.0.0.1 and never writes a token or password anywhere.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { randomBytes } from 'node:crypto';
import type { AddressInfo } from 'node:net';
import { attachCollabSocket, type CollabSocket } from './collabSocket';

export interface StandInOptions {
  /** Loopback port; 0 (the default) takes a free one. */
  port?: number;
  /** The address the page and the program use for the service (they may reach it through routing). */
  publicUrl?: string;
  /** Lifetime of an access token. */
  accessTtlMs?: number;
  googleClientId?: string;
}

export interface User { id: string; name: string; email: string; password?: string; avatarUrl: string | null; plan: string }
interface Project { id: string; name: string; data: unknown; owner: string; updated_at: string }
interface Share { id: string; projectId: string; userId: string; role: Role; created_at: string }
interface Invite { id: string; projectId: string; email: string; role: Role; created_at: string }
interface InviteLink { id: string; projectId: string; token: string; role: Role; use_count: number; created_at: string }
interface Comment {
  id: string; projectId: string; node_id: string; user_id: string; user_name: string; user_avatar: string | null;
  text: string; resolved: boolean; created_at: string;
}
type Role = 'owner' | 'edit' | 'comment' | 'view';

/** A refusal the next matching request gets instead of its answer. */
export interface Failure { status: number; path?: string; method?: string; body?: unknown }

export interface StandIn {
  url: string;
  publicUrl: string;
  port: number;
  users: Map<string, User>;
  projects: Map<string, Project>;
  /** Files served under /downloads/ by name, e.g. the update feed `latest.json` and its packages. */
  downloads: Map<string, string | Buffer>;
  /** What was asked, without bodies or headers. */
  requests: { method: string; path: string }[];
  switches: {
    /** Milliseconds every /api answer waits. */
    delayMs: number;
    /** Milliseconds every /downloads/ answer waits (an update feed that accepts and is slow to answer). */
    downloadDelayMs: number;
    /** Every refresh is refused with 401. */
    refuseRefresh: boolean;
    /** One-shot failures, matched in order. */
    failures: Failure[];
    /** The account Google signs in. */
    googleUser: { email: string; name: string; avatarUrl?: string | null };
  };
  addUser(email: string, password: string, name?: string, extra?: Partial<User>): User;
  /** Makes every access token handed out so far invalid. */
  expireAccessTokens(): void;
  /** Revokes every refresh token (of one user, when given). */
  revokeRefreshTokens(email?: string): void;
  count(method: string, path: string): number;
  /** Every refresh token handed out, for tests that check a token never lands anywhere in the clear. */
  issuedRefreshTokens(): string[];
  /** The `/yjs/` collaboration socket: its connections, documents, and dropping connections. */
  collab: CollabSocket;
  close(): Promise<void>;
}

class HttpError extends Error {
  constructor(readonly status: number, message: string, readonly details?: unknown) { super(message); }
}

const id = (prefix: string) => `${prefix}_${randomBytes(6).toString('hex')}`;
const now = () => new Date().toISOString();
const roles: Role[] = ['edit', 'comment', 'view'];

export async function startStandIn(options: StandInOptions = {}): Promise<StandIn> {
  const accessTtlMs = options.accessTtlMs ?? 15 * 60_000;
  const googleClientId = options.googleClientId ?? 'stand-in-client';
  const users = new Map<string, User>();
  const passwords = new Map<string, string>();
  const projects = new Map<string, Project>();
  const shares = new Map<string, Share>();
  const invites = new Map<string, Invite>();
  const links = new Map<string, InviteLink>();
  const comments = new Map<string, Comment>();
  const accessTokens = new Map<string, { userId: string; expires: number }>();
  const refreshTokens = new Map<string, string>();
  const issued: string[] = [];
  const googleCodes = new Map<string, { redirectUri: string; email: string; name: string; avatarUrl: string | null }>();
  const downloads = new Map<string, string | Buffer>();
  const requests: { method: string; path: string }[] = [];
  const switches: StandIn['switches'] = {
    delayMs: 0, downloadDelayMs: 0, refuseRefresh: false, failures: [], googleUser: { email: 'google.user@example.com', name: 'Google User' },
  };
  let url = '';
  let publicUrl = '';

  const profile = (u: User) => ({ id: u.id, name: u.name, email: u.email, avatarUrl: u.avatarUrl, plan: u.plan });
  const userByEmail = (email: string) => [...users.values()].find((u) => u.email === email.toLowerCase());

  function addUser(email: string, password: string, name = '', extra: Partial<User> = {}): User {
    const user: User = { id: id('u'), name, email: email.toLowerCase(), avatarUrl: null, plan: 'free', ...extra };
    users.set(user.id, user);
    passwords.set(user.id, password);
    return user;
  }

  function session(user: User) {
    const accessToken = randomBytes(18).toString('base64url');
    const refreshToken = randomBytes(24).toString('base64url');
    accessTokens.set(accessToken, { userId: user.id, expires: Date.now() + accessTtlMs });
    refreshTokens.set(refreshToken, user.id);
    issued.push(refreshToken);
    return { user: profile(user), accessToken, refreshToken };
  }

  function authUser(req: IncomingMessage): User {
    const header = req.headers.authorization ?? '';
    const token = header.startsWith('Bearer ') ? header.slice(7) : '';
    const entry = accessTokens.get(token);
    if (!entry || entry.expires <= Date.now()) throw new HttpError(401, 'Invalid or expired token');
    const user = users.get(entry.userId);
    if (!user) throw new HttpError(401, 'Invalid or expired token');
    return user;
  }

  function roleOf(project: Project, user: User): Role | null {
    if (project.owner === user.id) return 'owner';
    return [...shares.values()].find((s) => s.projectId === project.id && s.userId === user.id)?.role ?? null;
  }

  function projectFor(projectId: string, user: User, allowed: Role[]): { project: Project; role: Role } {
    const project = projects.get(projectId);
    const role = project ? roleOf(project, user) : null;
    if (!project || !role) throw new HttpError(404, 'Project not found');
    if (!allowed.includes(role)) throw new HttpError(403, 'Not allowed');
    return { project, role };
  }

  const text = (v: unknown, name: string, optional = false): string => {
    if (typeof v === 'string') return v;
    if (optional && v === undefined) return '';
    throw new HttpError(400, `${name} is required`);
  };
  const role = (v: unknown): Role => {
    if (typeof v === 'string' && (roles as string[]).includes(v)) return v as Role;
    throw new HttpError(400, 'Invalid role', { allowed: roles });
  };

  type Handler = (ctx: { req: IncomingMessage; body: Record<string, unknown>; params: string[]; query: URLSearchParams }) => unknown;
  const routes: [string, RegExp, Handler][] = [];
  const route = (method: string, pattern: string, handler: Handler) =>
    routes.push([method, new RegExp('^' + pattern.replace(/:[a-zA-Z]+/g, '([^/]+)') + '$'), handler]);

  // --- sign-in
  route('POST', '/api/auth/register', ({ body }) => {
    const email = text(body.email, 'email').trim();
    const password = text(body.password, 'password');
    if (!/^[^@\s]+@[^@\s]+$/.test(email)) throw new HttpError(400, 'Invalid email');
    if (password.length < 8) throw new HttpError(400, 'Password must be at least 8 characters');
    if (userByEmail(email)) throw new HttpError(409, 'An account with this email already exists');
    return session(addUser(email, password, text(body.name, 'name', true)));
  });
  route('POST', '/api/auth/login', ({ body }) => {
    const user = userByEmail(text(body.email, 'email').trim());
    if (!user || passwords.get(user.id) !== text(body.password, 'password')) {
      throw new HttpError(401, 'Invalid email or password');
    }
    return session(user);
  });
  route('GET', '/api/auth/google/config', () => ({ clientId: googleClientId, redirectUri: `${publicUrl}/api/auth/google/callback` }));
  route('POST', '/api/auth/google', ({ body }) => {
    const grant = googleCodes.get(text(body.code, 'code'));
    if (!grant || grant.redirectUri !== text(body.redirectUri, 'redirectUri')) throw new HttpError(400, 'Invalid authorization code');
    googleCodes.delete(String(body.code));
    const user = userByEmail(grant.email) ?? addUser(grant.email, randomBytes(16).toString('hex'), grant.name, { avatarUrl: grant.avatarUrl });
    return session(user);
  });
  route('POST', '/api/auth/refresh', ({ body }) => {
    const token = text(body.refreshToken, 'refreshToken');
    const userId = refreshTokens.get(token);
    const user = userId ? users.get(userId) : undefined;
    if (switches.refuseRefresh || !user) throw new HttpError(401, 'Invalid session');
    // Rotates: the old refresh token stays valid (the page keeps it), a new one is offered too.
    const fresh = session(user);
    return { user: fresh.user, accessToken: fresh.accessToken, refreshToken: fresh.refreshToken };
  });
  route('POST', '/api/auth/logout', ({ req, body }) => {
    authUser(req);
    refreshTokens.delete(text(body.refreshToken, 'refreshToken'));
    return { success: true };
  });

  // --- projects
  const record = (p: Project, user: User, withData: boolean) => ({
    id: p.id, name: p.name, updated_at: p.updated_at, role: roleOf(p, user), ...(withData ? { data: p.data } : {}),
  });
  route('GET', '/api/projects', ({ req }) => {
    const user = authUser(req);
    return { projects: [...projects.values()].filter((p) => roleOf(p, user)).map((p) => record(p, user, false)) };
  });
  route('POST', '/api/projects', ({ req, body }) => {
    const user = authUser(req);
    const project: Project = { id: id('p'), name: text(body.name, 'name'), data: body.data ?? null, owner: user.id, updated_at: now() };
    projects.set(project.id, project);
    return { id: project.id, name: project.name, updated_at: project.updated_at };
  });
  route('GET', '/api/projects/:id', ({ req, params }) => {
    const user = authUser(req);
    return record(projectFor(params[0], user, ['owner', 'edit', 'comment', 'view']).project, user, true);
  });
  route('PUT', '/api/projects/:id', ({ req, params, body }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner', 'edit']);
    if (body.name !== undefined) project.name = text(body.name, 'name');
    if (body.data !== undefined) project.data = body.data;
    project.updated_at = now();
    return { id: project.id, updated_at: project.updated_at };
  });
  route('DELETE', '/api/projects/:id', ({ req, params }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner']);
    projects.delete(project.id);
    for (const m of [shares, invites, links, comments] as Map<string, { projectId: string }>[]) {
      for (const [k, v] of m) if (v.projectId === project.id) m.delete(k);
    }
    return { success: true };
  });

  // --- comments
  const commentRecord = (c: Comment) => {
    const { projectId: _p, ...rest } = c;
    return rest;
  };
  route('GET', '/api/projects/:id/comments', ({ req, params }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner', 'edit', 'comment', 'view']);
    return [...comments.values()].filter((c) => c.projectId === project.id).map(commentRecord);
  });
  route('POST', '/api/projects/:id/comments', ({ req, params, body }) => {
    const user = authUser(req);
    const { project } = projectFor(params[0], user, ['owner', 'edit', 'comment']);
    const body_ = text(body.text, 'text').trim();
    if (!body_) throw new HttpError(400, 'text is required');
    const c: Comment = {
      id: id('c'), projectId: project.id, node_id: text(body.nodeId, 'nodeId'), user_id: user.id, user_name: user.name || user.email,
      user_avatar: user.avatarUrl, text: body_, resolved: false, created_at: now(),
    };
    comments.set(c.id, c);
    return commentRecord(c);
  });
  route('PATCH', '/api/projects/:id/comments/:cid', ({ req, params, body }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner', 'edit', 'comment']);
    const c = comments.get(params[1]);
    if (!c || c.projectId !== project.id) throw new HttpError(404, 'Comment not found');
    if (typeof body.resolved === 'boolean') c.resolved = body.resolved;
    return commentRecord(c);
  });
  route('DELETE', '/api/projects/:id/comments/:cid', ({ req, params }) => {
    const user = authUser(req);
    const { project, role: r } = projectFor(params[0], user, ['owner', 'edit', 'comment']);
    const c = comments.get(params[1]);
    if (!c || c.projectId !== project.id) throw new HttpError(404, 'Comment not found');
    if (c.user_id !== user.id && r !== 'owner') throw new HttpError(403, 'Not allowed');
    comments.delete(c.id);
    return { success: true };
  });

  // --- sharing
  const member = (u: User, extra: Record<string, unknown>) => ({ user_id: u.id, name: u.name, email: u.email, avatar_url: u.avatarUrl, ...extra });
  route('GET', '/api/projects/:id/shares', ({ req, params }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner', 'edit', 'comment', 'view']);
    const owner = users.get(project.owner)!;
    return {
      owner: member(owner, { role: 'owner' }),
      shares: [...shares.values()].filter((s) => s.projectId === project.id)
        .map((s) => member(users.get(s.userId)!, { id: s.id, role: s.role, created_at: s.created_at })),
      pendingInvites: [...invites.values()].filter((i) => i.projectId === project.id)
        .map((i) => ({ id: i.id, email: i.email, role: i.role, created_at: i.created_at })),
    };
  });
  route('POST', '/api/projects/:id/shares', ({ req, params, body }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner']);
    const email = text(body.email, 'email').trim().toLowerCase();
    const r = role(body.role);
    const target = userByEmail(email);
    if (target && target.id === project.owner) throw new HttpError(400, 'The owner already has access');
    if (target) {
      const existing = [...shares.values()].find((s) => s.projectId === project.id && s.userId === target.id);
      if (existing) existing.role = r;
      else { const s: Share = { id: id('s'), projectId: project.id, userId: target.id, role: r, created_at: now() }; shares.set(s.id, s); }
      return { success: true, invited: false };
    }
    const inv: Invite = { id: id('i'), projectId: project.id, email, role: r, created_at: now() };
    invites.set(inv.id, inv);
    return { success: true, invited: true };
  });
  route('PATCH', '/api/projects/:id/shares/:sid', ({ req, params, body }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner']);
    const s = shares.get(params[1]);
    if (!s || s.projectId !== project.id) throw new HttpError(404, 'Share not found');
    s.role = role(body.role);
    return { success: true };
  });
  route('DELETE', '/api/projects/:id/shares/:sid', ({ req, params }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner']);
    const s = shares.get(params[1]);
    if (!s || s.projectId !== project.id) throw new HttpError(404, 'Share not found');
    shares.delete(s.id);
    return { success: true };
  });
  route('DELETE', '/api/projects/:id/invites/:iid', ({ req, params }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner']);
    const inv = invites.get(params[1]);
    if (!inv || inv.projectId !== project.id) throw new HttpError(404, 'Invite not found');
    invites.delete(inv.id);
    return { success: true };
  });
  const linkRecord = (l: InviteLink) => ({ id: l.id, token: l.token, role: l.role, use_count: l.use_count, created_at: l.created_at, url: `${publicUrl}/invite/${l.token}` });
  route('GET', '/api/projects/:id/invite-link', ({ req, params }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner']);
    const link = [...links.values()].find((l) => l.projectId === project.id);
    return link ? linkRecord(link) : null;
  });
  route('POST', '/api/projects/:id/invite-link', ({ req, params, body }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner']);
    for (const [k, l] of links) if (l.projectId === project.id) links.delete(k);
    const link: InviteLink = { id: id('l'), projectId: project.id, token: randomBytes(12).toString('base64url'), role: role(body.role), use_count: 0, created_at: now() };
    links.set(link.id, link);
    return linkRecord(link);
  });
  route('DELETE', '/api/projects/:id/invite-link/:lid', ({ req, params }) => {
    const { project } = projectFor(params[0], authUser(req), ['owner']);
    const l = links.get(params[1]);
    if (!l || l.projectId !== project.id) throw new HttpError(404, 'Invite link not found');
    links.delete(l.id);
    return { success: true };
  });

  // --- Mindful and Brainstorm (fixed, simple answers)
  route('POST', '/api/classify', ({ req, body }) => {
    authUser(req);
    const topics = Array.isArray(body.boardTopics) ? body.boardTopics as string[] : [];
    return { topic: topics[0] ?? 'General', confidence: 0.5, emotion: 'neutral' };
  });
  route('POST', '/api/brainstorm', ({ req, body }) => {
    authUser(req);
    const idea = text(body.idea, 'idea');
    return { extend: false, branches: [{ text: `${idea}: first step`, children: [] }], suggestions: [] };
  });
  route('POST', '/api/emotions/suggest', ({ req }) => { authUser(req); return { success: true }; });
  route('POST', '/api/lexicon/suggest-batch', ({ req }) => { authUser(req); return { success: true }; });
  route('GET', '/api/lexicon', ({ query }) => (query.get('since') === '1' ? { unchanged: true } : { version: 1, words: [] }));
  route('GET', '/api/emotions', ({ query }) => (query.get('since') === '1' ? { unchanged: true } : { version: 1, words: [] }));
  route('GET', '/api/random', () => ({ value: Math.floor(Math.random() * 100) }));

  function cors(req: IncomingMessage, res: ServerResponse) {
    const origin = req.headers.origin;
    // The page served on loopback, or the desktop program's private origin (<scheme>://localhost).
    if (origin && /^(http:\/\/127\.0\.0\.1(:\d+)?|[a-z][a-z0-9+.-]*:\/\/localhost(:\d+)?)$/.test(origin)) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Vary', 'Origin');
      res.setHeader('Access-Control-Allow-Headers', 'Content-Type, Authorization');
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
    }
  }

  function send(res: ServerResponse, status: number, body: unknown) {
    res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
  }

  async function readBody(req: IncomingMessage): Promise<Record<string, unknown>> {
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    if (chunks.length === 0) return {};
    try {
      const parsed: unknown = JSON.parse(Buffer.concat(chunks).toString('utf8'));
      return typeof parsed === 'object' && parsed !== null ? parsed as Record<string, unknown> : {};
    } catch {
      throw new HttpError(400, 'Invalid JSON body');
    }
  }

  /** Google's consent page stand-in: signs in switches.googleUser at once and redirects back with a code. */
  function googleAuthorize(query: URLSearchParams, res: ServerResponse) {
    const redirectUri = query.get('redirect_uri') ?? '';
    if (query.get('client_id') !== googleClientId && !query.get('client_id')) {
      res.writeHead(400, { 'Content-Type': 'text/plain' }).end('missing client_id');
      return;
    }
    const code = randomBytes(12).toString('base64url');
    const { email, name, avatarUrl } = switches.googleUser;
    googleCodes.set(code, { redirectUri, email, name, avatarUrl: avatarUrl ?? null });
    const back = new URL(redirectUri);
    back.searchParams.set('code', code);
    back.searchParams.set('state', query.get('state') ?? '');
    res.writeHead(302, { Location: back.toString() }).end();
  }

  /** The service's redirect address of the web build: back to the page with google_code. */
  function googleCallback(query: URLSearchParams, res: ServerResponse) {
    let state: { origin?: unknown; returnPath?: unknown } = {};
    try {
      state = JSON.parse(query.get('state') ?? '{}');
    } catch {
      // answered below
    }
    const origin = typeof state.origin === 'string' ? state.origin : '';
    const path = typeof state.returnPath === 'string' && state.returnPath.startsWith('/') ? state.returnPath : '/';
    if (!/^http:\/\/(127\.0\.0\.1|localhost)(:\d+)?$/.test(origin)) {
      send(res, 400, { error: 'Unknown return address' });
      return;
    }
    res.writeHead(302, { Location: `${origin}${path}?google_code=${encodeURIComponent(query.get('code') ?? '')}` }).end();
  }

  /**
   * The invite link's page: a sign-in form; signing in there joins the project with the link's role.
   * (The service's own page is its business; this one is enough for a second user to join.)
   */
  async function invitePage(req: IncomingMessage, res: ServerResponse, token: string) {
    const link = [...links.values()].find((l) => l.token === token);
    const page = (status: number, text: string) =>
      res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8' }).end(`<!doctype html><title>Invite</title>${text}`);
    if (!link) { page(404, '<p class="invite-result">This invite link is no longer valid.</p>'); return; }
    if (req.method !== 'POST') {
      page(200, '<form method="post"><input name="email" type="email"><input name="password" type="password">' +
        '<button type="submit">Join</button></form>');
      return;
    }
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const form = new URLSearchParams(Buffer.concat(chunks).toString('utf8'));
    const user = userByEmail(form.get('email') ?? '');
    if (!user || passwords.get(user.id) !== form.get('password')) { page(401, '<p class="invite-result">Invalid email or password</p>'); return; }
    const project = projects.get(link.projectId)!;
    if (!roleOf(project, user)) {
      const share: Share = { id: id('s'), projectId: project.id, userId: user.id, role: link.role, created_at: now() };
      shares.set(share.id, share);
      link.use_count += 1;
    }
    page(200, `<p class="invite-result">You have joined ${project.name.replace(/[<&]/g, '')}</p>`);
  }

  const server: Server = createServer(async (req, res) => {
    const address = new URL(req.url ?? '/', 'http://stand-in');
    const path = address.pathname;
    const method = req.method ?? 'GET';
    cors(req, res);
    if (method === 'OPTIONS') { res.writeHead(204).end(); return; }
    requests.push({ method, path });
    if (path === '/o/oauth2/v2/auth') { googleAuthorize(address.searchParams, res); return; }
    if (path === '/api/auth/google/callback') { googleCallback(address.searchParams, res); return; }
    if (path.startsWith('/invite/')) { await invitePage(req, res, decodeURIComponent(path.slice(8))); return; }
    if (method === 'GET' && path.startsWith('/downloads/')) {
      if (switches.downloadDelayMs > 0) await new Promise((ok) => setTimeout(ok, switches.downloadDelayMs));
      const file = downloads.get(decodeURIComponent(path.slice('/downloads/'.length)));
      if (file === undefined) { send(res, 404, { error: 'Not found' }); return; }
      res.writeHead(200, { 'Content-Type': path.endsWith('.json') ? 'application/json' : 'application/octet-stream' }).end(file);
      return;
    }
    try {
      if (switches.delayMs > 0) await new Promise((ok) => setTimeout(ok, switches.delayMs));
      const body = await readBody(req);
      const failure = switches.failures.findIndex((f) => (!f.path || f.path === path) && (!f.method || f.method === method));
      if (failure >= 0) {
        const [f] = switches.failures.splice(failure, 1);
        send(res, f.status, f.body ?? { error: f.status === 429 ? 'Too many requests' : 'Internal server error' });
        return;
      }
      for (const [m, pattern, handler] of routes) {
        const match = m === method ? pattern.exec(path) : null;
        if (!match) continue;
        const params = match.slice(1).map((p) => decodeURIComponent(p));
        send(res, 200, (await handler({ req, body, params, query: address.searchParams })) ?? null);
        return;
      }
      throw new HttpError(404, 'Not found');
    } catch (err) {
      if (err instanceof HttpError) send(res, err.status, { error: err.message, ...(err.details === undefined ? {} : { details: err.details }) });
      else send(res, 500, { error: 'Internal server error' });
    }
  });
  const collab = attachCollabSocket(server, {
    userOf: (token) => {
      const entry = accessTokens.get(token);
      return entry && entry.expires > Date.now() && users.has(entry.userId) ? entry.userId : null;
    },
    mayOpen: (userId, projectId) => {
      const project = projects.get(projectId);
      const user = users.get(userId);
      return !!project && !!user && roleOf(project, user) !== null;
    },
  });
  await new Promise<void>((ok) => server.listen(options.port ?? 0, '127.0.0.1', ok));
  const port = (server.address() as AddressInfo).port;
  url = `http://127.0.0.1:${port}`;
  publicUrl = options.publicUrl ?? url;

  return {
    url, publicUrl, port, users, projects, downloads, requests, switches, addUser,
    expireAccessTokens() {
      for (const entry of accessTokens.values()) entry.expires = 0;
    },
    revokeRefreshTokens(email) {
      const user = email ? userByEmail(email) : undefined;
      for (const [token, userId] of refreshTokens) if (!email || userId === user?.id) refreshTokens.delete(token);
    },
    count: (m, p) => requests.filter((r) => r.method === m && r.path === p).length,
    issuedRefreshTokens: () => [...issued],
    collab,
    close: () => new Promise<void>((ok) => { collab.close(); server.closeAllConnections(); server.close(() => ok()); }),
  };
}
