// The service stand-in's own contract, which the account, cloud and sharing tests rely on.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { startStandIn, type StandIn } from '../service/standIn';

let service: StandIn;
beforeEach(async () => {
  service = await startStandIn();
});
afterEach(() => service.close());

async function call(method: string, path: string, body?: unknown, token?: string) {
  const response = await fetch(service.url + path, {
    method,
    headers: { ...(body === undefined ? {} : { 'Content-Type': 'application/json' }), ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: JSON.parse(await response.text()) as Record<string, unknown> };
}

async function signedIn(email = 'a@example.com') {
  service.addUser(email, 'password1', 'A');
  const { body } = await call('POST', '/api/auth/login', { email, password: 'password1' });
  return body as { accessToken: string; refreshToken: string };
}

describe('service stand-in', () => {
  test('answers JSON everywhere, failures as {error, details} with their status', async () => {
    const { accessToken } = await signedIn();
    const created = await call('POST', '/api/projects', { name: 'P', data: { root: {} } }, accessToken);
    const id = String(created.body.id);
    expect((await call('PUT', `/api/projects/${id}`, { name: 'Q', data: {} }, accessToken)).status).toBe(200);
    expect(await call('DELETE', `/api/projects/${id}`, undefined, accessToken)).toEqual({ status: 200, body: { success: true } });
    expect(await call('GET', `/api/projects/${id}`, undefined, accessToken)).toEqual({ status: 404, body: { error: 'Project not found' } });
    expect(await call('POST', '/api/projects/x/shares', { email: 'b@example.com', role: 'admin' }, accessToken))
      .toMatchObject({ status: 404 });
    const shared = await call('POST', '/api/projects', { name: 'S', data: {} }, accessToken);
    expect(await call('POST', `/api/projects/${shared.body.id}/shares`, { email: 'b@example.com', role: 'admin' }, accessToken))
      .toEqual({ status: 400, body: { error: 'Invalid role', details: { allowed: ['edit', 'comment', 'view'] } } });
    expect(await call('GET', '/api/projects')).toEqual({ status: 401, body: { error: 'Invalid or expired token' } });
  });

  test('access tokens expire, refreshes can be refused, refresh tokens revoked', async () => {
    const { accessToken, refreshToken } = await signedIn();
    service.expireAccessTokens();
    expect((await call('GET', '/api/projects', undefined, accessToken)).status).toBe(401);
    const renewed = await call('POST', '/api/auth/refresh', { refreshToken });
    expect(renewed.status).toBe(200);
    expect((await call('GET', '/api/projects', undefined, String(renewed.body.accessToken))).status).toBe(200);
    service.switches.refuseRefresh = true;
    expect(await call('POST', '/api/auth/refresh', { refreshToken })).toEqual({ status: 401, body: { error: 'Invalid session' } });
    service.switches.refuseRefresh = false;
    service.revokeRefreshTokens();
    expect((await call('POST', '/api/auth/refresh', { refreshToken })).status).toBe(401);
  });

  test('one-shot failures and delays', async () => {
    service.switches.failures.push({ status: 429, path: '/api/brainstorm' }, { status: 500, method: 'GET' });
    expect(await call('POST', '/api/brainstorm', { idea: 'x' })).toEqual({ status: 429, body: { error: 'Too many requests' } });
    expect(await call('GET', '/api/lexicon?since=0')).toEqual({ status: 500, body: { error: 'Internal server error' } });
    expect((await call('GET', '/api/lexicon?since=0')).status).toBe(200);
    service.switches.delayMs = 300;
    const started = Date.now();
    await call('GET', '/api/lexicon?since=0');
    expect(Date.now() - started).toBeGreaterThanOrEqual(290);
  });

  test('CORS for the page on loopback and the desktop origin only', async () => {
    for (const [origin, allowed] of [['http://127.0.0.1:5173', true], ['tauri://localhost', true], ['https://evil.example', false]] as const) {
      const response = await fetch(`${service.url}/api/auth/login`, {
        method: 'OPTIONS', headers: { Origin: origin, 'Access-Control-Request-Method': 'POST' },
      });
      expect(response.headers.get('access-control-allow-origin')).toBe(allowed ? origin : null);
    }
  });

  test("Google's page redirects back with a code the service exchanges once", async () => {
    const redirect = 'http://127.0.0.1:48372/callback';
    const page = await fetch(`${service.url}/o/oauth2/v2/auth?client_id=c&redirect_uri=${encodeURIComponent(redirect)}&state=s1`, { redirect: 'manual' });
    const back = new URL(page.headers.get('location')!);
    expect(back.origin + back.pathname).toBe(redirect);
    expect(back.searchParams.get('state')).toBe('s1');
    const exchange = { code: back.searchParams.get('code'), redirectUri: redirect, platform: 'p', deviceLabel: 'desktop' };
    expect((await call('POST', '/api/auth/google', exchange)).body).toMatchObject({ user: { email: 'google.user@example.com' } });
    expect((await call('POST', '/api/auth/google', exchange)).status).toBe(400);
  });
});
