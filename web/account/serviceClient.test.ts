import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiBaseUrl, configureServiceAuth, serviceClient, ServiceError } from './serviceClient';

type Answer = { status: number; body: string; statusText?: string };

let token: string | null;
let answers: Answer[];
let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  token = null;
  answers = [];
  fetchMock = vi.fn(async () => {
    const a = answers.shift() ?? { status: 200, body: '{}' };
    return new Response(a.body, { status: a.status, statusText: a.statusText ?? '' });
  });
  vi.stubGlobal('fetch', fetchMock);
  configureServiceAuth({ getToken: () => token, onRefreshed: () => {}, onFailed: () => {} });
});
afterEach(() => vi.unstubAllGlobals());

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

  it('a 401 without a newer token is not repeated', async () => {
    token = 'old';
    answers = [{ status: 401, body: '{"error":"Invalid session"}' }];
    await expect(serviceClient.get('/x')).rejects.toMatchObject({ message: 'Invalid session', status: 401 });
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('a 2xx body that is not JSON rejects without a status', async () => {
    answers = [{ status: 200, body: 'not json' }];
    const err = await serviceClient.get('/x').catch((e: unknown) => e);
    expect(err).not.toBeInstanceOf(ServiceError);
    expect((err as { status?: number }).status).toBeUndefined();
  });
});
