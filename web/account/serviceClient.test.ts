import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  apiBaseUrl, apiRequest, configureServiceAuth, forgetRefreshedToken, pathId, refreshAccessToken, serviceClient, ServiceError,
} from './serviceClient';

const storage = vi.hoisted(() => ({ token: 'stored-refresh' as string | null, removed: 0 }));
vi.mock('./tokenStorage', () => ({
  loadRefreshToken: async () => storage.token,
  removeRefreshToken: async () => { storage.removed++; storage.token = null; },
  saveRefreshToken: async () => undefined,
}));

type Answer = { status: number; body: string; statusText?: string };

let token: string | null;
let answers: Answer[];
let fetchMock: ReturnType<typeof vi.fn>;
let failed: number;

beforeEach(() => {
  token = null;
  answers = [];
  failed = 0;
  storage.token = 'stored-refresh';
  storage.removed = 0;
  forgetRefreshedToken();
  fetchMock = vi.fn(async () => {
    const a = answers.shift() ?? { status: 200, body: '{}' };
    return new Response(a.body, { status: a.status, statusText: a.statusText ?? '' });
  });
  vi.stubGlobal('fetch', fetchMock);
  configureServiceAuth({
    getToken: () => token,
    onRefreshed: (answer) => { token = (answer as { accessToken: string }).accessToken; },
    onFailed: () => { failed++; token = null; },
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const sent = (i: number) => {
  const [url, init] = fetchMock.mock.calls[i] as [string, RequestInit];
  return { url, method: init.method, headers: init.headers as Record<string, string>, body: init.body };
};

describe('serviceClient', () => {
  it('sends JSON to the service with the bearer token and resolves with the parsed body', async () => {
    token = 'tok';
    answers = [{ status: 201, body: '{"id":"p1"}' }];
    await expect(serviceClient.post('/projects', { name: 'N' })).resolves.toEqual({ id: 'p1' });
    expect(sent(0)).toEqual({
      url: `${apiBaseUrl}/projects`,
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok' },
      body: '{"name":"N"}',
    });
  });

  it('sends no Authorization header without a token', async () => {
    await serviceClient.get('/projects/x');
    expect(sent(0)).toMatchObject({ method: 'GET', headers: {}, body: undefined });
  });

  it.each([
    ['the body names an error', { status: 403, body: '{"error":"Forbidden here","details":{"a":1}}' }, 'Forbidden here', { a: 1 }],
    ['the body names none', { status: 500, body: '{"message":"x"}' }, 'Request failed', undefined],
    ['the body is not JSON', { status: 502, body: '<html>', statusText: 'Bad Gateway' }, 'Bad Gateway', undefined],
  ])('a failed status rejects with status and details when %s', async (_name, answer, message, details) => {
    answers = [answer];
    const err = await serviceClient.get('/x').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ServiceError);
    expect(err).toMatchObject({ message, status: answer.status, details });
  });

  it('a 401 is sent once more with the token that changed meanwhile', async () => {
    token = 'old';
    answers = [{ status: 200, body: '{"ok":true}' }];
    fetchMock.mockImplementationOnce(async () => {
      token = 'new';
      return new Response('{"error":"expired"}', { status: 401 });
    });
    await expect(serviceClient.get('/x')).resolves.toEqual({ ok: true });
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(sent(1).headers.Authorization).toBe('Bearer new');
  });

  it('a 401 that no refresh can mend is not repeated', async () => {
    token = 'old';
    storage.token = null;
    answers = [{ status: 401, body: '{"error":"Invalid session"}' }];
    await expect(serviceClient.get('/x')).rejects.toMatchObject({ message: 'Invalid session', status: 401 });
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('a 401 on the repeated request raises it; no third request goes out', async () => {
    token = 'old';
    answers = [
      { status: 401, body: '{}' },
      { status: 200, body: '{"accessToken":"fresh","user":{}}' },
      { status: 401, body: '{"error":"Still refused"}' },
    ];
    await expect(serviceClient.get('/x')).rejects.toMatchObject({ message: 'Still refused', status: 401 });
    expect(fetchMock).toHaveBeenCalledTimes(3);
    expect(sent(2).headers.Authorization).toBe('Bearer fresh');
  });

  it('a 2xx body that is not JSON rejects without a status', async () => {
    answers = [{ status: 200, body: 'not json' }];
    const err = await serviceClient.get('/x').catch((e: unknown) => e);
    expect(err).not.toBeInstanceOf(ServiceError);
    expect((err as { status?: number }).status).toBeUndefined();
  });

  it('an empty successful body is null', async () => {
    fetchMock.mockImplementationOnce(async () => new Response(null, { status: 204 }));
    await expect(serviceClient.delete('/projects/p')).resolves.toBeNull();
  });

  it('puts the extra headers first, then the content type, then the token', async () => {
    token = 't';
    await apiRequest('/x', { method: 'PUT', body: {}, headers: { 'X-Extra': '1' } });
    expect(Object.keys(sent(0).headers)).toEqual(['X-Extra', 'Content-Type', 'Authorization']);
  });

  it('encodes an id as one path segment', () => {
    expect(`/projects/${pathId('../a b/c?d#e')}`).toBe('/projects/..%2Fa%20b%2Fc%3Fd%23e');
  });
});

describe('token refresh', () => {
  const refreshAnswer = (accessToken: string) => ({ status: 200, body: JSON.stringify({ accessToken, user: { id: 'u' } }) });

  it('three requests refused at once send one refresh and each repeats once with its token', async () => {
    token = 'expired';
    const gate: (() => void)[] = [];
    fetchMock.mockImplementation(async (url: string, init: RequestInit) => {
      const auth = (init.headers as Record<string, string>).Authorization;
      if (url.endsWith('/auth/refresh')) {
        await new Promise<void>((ok) => gate.push(ok));
        return new Response(JSON.stringify({ accessToken: 'renewed', user: {} }), { status: 200 });
      }
      return new Response(auth === 'Bearer renewed' ? '{"ok":1}' : '{}', { status: auth === 'Bearer renewed' ? 200 : 401 });
    });
    const calls = [serviceClient.get('/a'), serviceClient.get('/b'), serviceClient.post('/c', {})];
    await vi.waitFor(() => expect(gate).toHaveLength(1));
    gate[0]();
    await expect(Promise.all(calls)).resolves.toEqual([{ ok: 1 }, { ok: 1 }, { ok: 1 }]);
    const urls = fetchMock.mock.calls.map((c) => (c[0] as string).slice(apiBaseUrl.length));
    expect(urls.filter((u) => u === '/auth/refresh')).toHaveLength(1);
    expect(urls.filter((u) => u !== '/auth/refresh').sort()).toEqual(['/a', '/a', '/b', '/b', '/c', '/c']);
    // The refresh itself carries no bearer token, only the stored refresh token.
    const refresh = fetchMock.mock.calls.find((c) => (c[0] as string).endsWith('/auth/refresh'))!;
    expect((refresh[1] as RequestInit).headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse((refresh[1] as RequestInit).body as string)).toEqual({
      refreshToken: 'stored-refresh', platform: 'web', deviceLabel: 'browser',
    });
  });

  it('is reused for ten seconds after it succeeded, and forgotten on request', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    answers = [refreshAnswer('one'), refreshAnswer('two'), refreshAnswer('three')];
    await expect(refreshAccessToken()).resolves.toBe('one');
    vi.advanceTimersByTime(9_000);
    await expect(refreshAccessToken()).resolves.toBe('one');
    expect(fetchMock).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(2_000);
    await expect(refreshAccessToken()).resolves.toBe('two');
    // Signing in or out forgets it: the next refresh asks the service again.
    forgetRefreshedToken();
    await expect(refreshAccessToken()).resolves.toBe('three');
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });

  it.each([
    ['refused with 401', { status: 401, body: '{"error":"Invalid session"}' }, 1, 1],
    ['failing with 500', { status: 500, body: '{"error":"down"}' }, 0, 0],
    ['answering no JSON', { status: 200, body: 'nope' }, 0, 0],
  ])('%s yields null; only a 401 signs out and removes the stored token', async (_name, answer, signOuts, removals) => {
    answers = [answer];
    await expect(refreshAccessToken()).resolves.toBeNull();
    expect(failed).toBe(signOuts);
    expect(storage.removed).toBe(removals);
  });

  it('without network yields null and keeps the stored token', async () => {
    fetchMock.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    await expect(refreshAccessToken()).resolves.toBeNull();
    expect(failed).toBe(0);
    expect(storage.token).toBe('stored-refresh');
  });

  it('without a stored token sends nothing', async () => {
    storage.token = null;
    await expect(refreshAccessToken()).resolves.toBeNull();
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
