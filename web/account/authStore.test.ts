// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiBaseUrl, serviceClient } from './serviceClient';
import { authStore, googlePendingKey, pageNavigation } from './authStore';
import '../app/accountLink';

const h = vi.hoisted(() => ({
  stored: null as string | null,
  saveFails: false,
  connected: [] as (string | null | undefined)[],
}));
vi.mock('./tokenStorage', () => ({
  loadRefreshToken: async () => h.stored,
  saveRefreshToken: async (t: string) => {
    if (h.saveFails) throw new Error('');
    h.stored = t;
  },
  removeRefreshToken: async () => { h.stored = null; },
}));
vi.mock('../document/store', () => ({
  documentStore: { getState: () => ({ connectCurrentProject: async (t: string) => { h.connected.push(t); } }) },
}));

type Route = (body: Record<string, unknown>, init: RequestInit) => { status: number; body?: unknown } | Promise<never>;
let routes: Record<string, Route>;
let fetchMock: ReturnType<typeof vi.fn>;
const initial = authStore.getState();

const session = (name: string) => ({
  user: { id: name, name, email: `${name}@x.test` }, accessToken: `access-${name}`, refreshToken: `refresh-${name}`,
});

beforeEach(() => {
  h.stored = null;
  h.saveFails = false;
  h.connected = [];
  sessionStorage.clear();
  history.replaceState(null, '', '/index.html');
  authStore.setState({ ...initial, user: null, accessToken: null, isAuthenticated: false, isLoading: true, _initStarted: false });
  routes = {};
  fetchMock = vi.fn(async (url: string, init: RequestInit = {}) => {
    const path = url.slice(apiBaseUrl.length);
    const route = routes[`${init.method ?? 'GET'} ${path}`];
    if (!route) return new Response('{"error":"Not found"}', { status: 404 });
    const answer = await route(init.body ? JSON.parse(init.body as string) : {}, init);
    return new Response(answer.body === undefined ? '' : JSON.stringify(answer.body), { status: answer.status });
  });
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

const requests = () => fetchMock.mock.calls.map((c) => `${(c[1] as RequestInit | undefined)?.method ?? 'GET'} ${(c[0] as string).slice(apiBaseUrl.length)}`);

describe('initialize', () => {
  it('with no stored token sends nothing and settles signed out', async () => {
    await authStore.getState().initialize();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(authStore.getState()).toMatchObject({ isLoading: false, isAuthenticated: false });
  });

  it('signs in silently with the stored token and keeps it as it is', async () => {
    h.stored = 'refresh-a';
    routes['POST /auth/refresh'] = (body) => {
      expect(body).toEqual({ refreshToken: 'refresh-a', platform: 'web', deviceLabel: 'browser' });
      return { status: 200, body: { ...session('a'), refreshToken: 'rotated' } };
    };
    await authStore.getState().initialize();
    expect(authStore.getState()).toMatchObject({ isLoading: false, isAuthenticated: true, accessToken: 'access-a' });
    expect(h.stored).toBe('refresh-a');
    // Runs once per page.
    await authStore.getState().initialize();
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['refused with 401', { status: 401, body: { error: 'Expired' } }, null],
    ['answered "Invalid session"', { status: 403, body: { error: 'Invalid session' } }, null],
    ['failing with 500', { status: 500, body: { error: 'Down' } }, 'refresh-a'],
  ])('a stored token %s leaves the user signed out; only a refusal deletes it', async (_n, answer, left) => {
    h.stored = 'refresh-a';
    routes['POST /auth/refresh'] = () => answer;
    await authStore.getState().initialize();
    expect(authStore.getState()).toMatchObject({ isLoading: false, isAuthenticated: false });
    expect(h.stored).toBe(left);
  });

  it('offline keeps the stored token for the next start', async () => {
    h.stored = 'refresh-a';
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    await authStore.getState().initialize();
    expect(authStore.getState()).toMatchObject({ isLoading: false, isAuthenticated: false });
    expect(h.stored).toBe('refresh-a');
  });
});

describe('sign-in and sign-out', () => {
  it('login stores the refresh token, keeps the access token in memory and connects the open project', async () => {
    routes['POST /auth/login'] = (body) => {
      expect(body).toEqual({ email: 'a@x.test', password: 'p', platform: 'web', deviceLabel: 'browser' });
      return { status: 200, body: session('a') };
    };
    authStore.getState().openAuthModal();
    await expect(authStore.getState().login('a@x.test', 'p')).resolves.toMatchObject({ id: 'a' });
    expect(authStore.getState()).toMatchObject({ isAuthenticated: true, accessToken: 'access-a', showAuthModal: false });
    expect(h.stored).toBe('refresh-a');
    await vi.waitFor(() => expect(h.connected).toEqual(['access-a']));
  });

  it('register sends an empty name as it is', async () => {
    routes['POST /auth/register'] = (body) => {
      expect(body).toEqual({ email: 'b@x.test', password: 'longpass', name: '', platform: 'web', deviceLabel: 'browser' });
      return { status: 200, body: session('b') };
    };
    await authStore.getState().register('b@x.test', 'longpass', '');
    expect(authStore.getState().user?.id).toBe('b');
  });

  it('a sign-in whose token cannot be stored does not happen', async () => {
    h.saveFails = true;
    routes['POST /auth/login'] = () => ({ status: 200, body: session('a') });
    await expect(authStore.getState().login('a@x.test', 'p')).rejects.toThrow();
    expect(authStore.getState()).toMatchObject({ isAuthenticated: false, accessToken: null });
  });

  it('a refused password raises the service text', async () => {
    routes['POST /auth/login'] = () => ({ status: 401, body: { error: 'Invalid email or password' } });
    await expect(authStore.getState().login('a@x.test', 'bad')).rejects.toThrow('Invalid email or password');
  });

  it('logout tells the service, deletes the token and signs out even offline', async () => {
    routes['POST /auth/login'] = () => ({ status: 200, body: session('a') });
    routes['POST /auth/logout'] = (body, init) => {
      expect(body).toEqual({ refreshToken: 'refresh-a' });
      expect((init.headers as Record<string, string>).Authorization).toBe('Bearer access-a');
      return { status: 200, body: {} };
    };
    await authStore.getState().login('a@x.test', 'p');
    await authStore.getState().logout();
    expect(requests()).toContain('POST /auth/logout');
    expect(authStore.getState()).toMatchObject({ isAuthenticated: false, user: null, accessToken: null });
    expect(h.stored).toBeNull();

    await authStore.getState().login('a@x.test', 'p');
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    await authStore.getState().logout();
    expect(authStore.getState().isAuthenticated).toBe(false);
    expect(h.stored).toBeNull();
  });

  it("after signing out and in as someone else, a refused request never reuses the first user's token", async () => {
    routes['POST /auth/login'] = (body) => ({ status: 200, body: session(String(body.email)) });
    routes['POST /auth/logout'] = () => ({ status: 200, body: {} });
    routes['POST /auth/refresh'] = (body) => ({ status: 200, body: { ...session('x'), accessToken: `renewed-${body.refreshToken}` } });
    routes['GET /projects'] = (_b, init) => {
      const auth = (init.headers as Record<string, string>).Authorization;
      return !auth.includes('renewed') ? { status: 401, body: {} } : { status: 200, body: { auth } };
    };
    await authStore.getState().login('first', 'p');
    await expect(serviceClient.get('/projects')).resolves.toEqual({ auth: 'Bearer renewed-refresh-first' });
    await authStore.getState().logout();
    await authStore.getState().login('second', 'p');
    await expect(serviceClient.get('/projects')).resolves.toEqual({ auth: 'Bearer renewed-refresh-second' });
  });
});

describe('Google', () => {
  it('desktop: a cancelled sign-in answers nothing; an answered one completes', async () => {
    let answer: unknown = null;
    vi.stubGlobal('electronAPI', { openOAuthWindow: async () => answer });
    await expect(authStore.getState().loginWithGoogle()).resolves.toBeUndefined();
    expect(authStore.getState().isAuthenticated).toBe(false);
    answer = session('g');
    await expect(authStore.getState().loginWithGoogle()).resolves.toMatchObject({ id: 'g' });
    expect(h.stored).toBe('refresh-g');
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('web: leaves for Google with the fixed parameters and remembers that this tab started it', async () => {
    routes['GET /auth/google/config'] = () => ({ status: 200, body: { clientId: 'cid', redirectUri: 'https://svc.test/cb' } });
    const assign = vi.spyOn(pageNavigation, 'assign').mockImplementation(() => {});
    await authStore.getState().loginWithGoogle();
    const url = new URL(assign.mock.calls[0][0]);
    expect(url.origin + url.pathname).toBe('https://accounts.google.com/o/oauth2/v2/auth');
    expect([...url.searchParams.keys()]).toEqual(['client_id', 'redirect_uri', 'response_type', 'scope', 'access_type', 'prompt', 'state']);
    expect(url.searchParams.get('scope')).toBe('openid email profile');
    expect(url.searchParams.get('prompt')).toBe('consent');
    expect(JSON.parse(url.searchParams.get('state')!)).toEqual({ origin: location.origin, returnPath: '/index.html', mode: 'redirect' });
    expect(sessionStorage.getItem(googlePendingKey)).not.toBeNull();
    assign.mockRestore();
  });

  it('web: an empty client id or a refused configuration ends silently', async () => {
    const assign = vi.spyOn(pageNavigation, 'assign').mockImplementation(() => {});
    routes['GET /auth/google/config'] = () => ({ status: 200, body: { clientId: '' } });
    await expect(authStore.getState().loginWithGoogle()).resolves.toBeUndefined();
    routes['GET /auth/google/config'] = () => ({ status: 503, body: {} });
    await expect(authStore.getState().loginWithGoogle()).resolves.toBeUndefined();
    expect(assign).not.toHaveBeenCalled();
    assign.mockRestore();
  });

  const pending = (ageMs: number) =>
    sessionStorage.setItem(googlePendingKey, JSON.stringify({ nonce: 'a'.repeat(32), at: Date.now() - ageMs }));

  it.each([
    ['this tab started the redirect', () => pending(1000), true],
    ['no redirect was started here (a crafted link)', () => {}, false],
    ['the redirect started too long ago', () => pending(11 * 60_000), false],
  ])('a returned google_code when %s', async (_n, arrange, exchanged) => {
    arrange();
    history.replaceState(null, '', '/index.html?google_code=the-code#frag');
    routes['GET /auth/google/config'] = () => ({ status: 200, body: { clientId: 'cid', redirectUri: 'https://svc.test/cb' } });
    routes['POST /auth/google'] = (body) => {
      expect(body).toEqual({ code: 'the-code', redirectUri: 'https://svc.test/cb', platform: 'web', deviceLabel: 'browser' });
      return { status: 200, body: session('g') };
    };
    await authStore.getState().initialize();
    expect(location.search + location.hash).toBe('');
    expect(requests().includes('POST /auth/google')).toBe(exchanged);
    expect(authStore.getState().isAuthenticated).toBe(exchanged);
    expect(sessionStorage.getItem(googlePendingKey)).toBeNull();
  });

  it('a failed exchange at start-up falls back to the stored token', async () => {
    pending(0);
    h.stored = 'refresh-a';
    history.replaceState(null, '', '/index.html?google_code=bad');
    routes['GET /auth/google/config'] = () => ({ status: 200, body: { clientId: 'cid', redirectUri: 'r' } });
    routes['POST /auth/google'] = () => ({ status: 400, body: { error: 'Bad code' } });
    routes['POST /auth/refresh'] = () => ({ status: 200, body: session('a') });
    await authStore.getState().initialize();
    expect(authStore.getState().user?.id).toBe('a');
  });
});
