// The REST client of the service: JSON requests with the signed-in user's bearer token, one
// repetition after a refused token with a single-flight refresh, and the error every failed call
// raises (`ServiceError`: the service's `error` text, the status and `details`). A network failure
// rejects with the browser's own error, which has no status. Ids put into paths go through `pathId`.
import { loadRefreshToken, removeRefreshToken } from './tokenStorage';

/** The service endpoint; invite links are formed on it, the REST routes under `/api`. */
export const serviceEndpoint: string = import.meta.env.TW_SERVICE_ENDPOINT ?? '';
export const apiBaseUrl = `${serviceEndpoint}/api`;

/** The platform identifier of the desktop client, the same text the native side sends. */
export const desktopPlatformId: string = import.meta.env.TW_DESKTOP_PLATFORM_ID ?? 'desktop';

const hasBridge = typeof window !== 'undefined' && !!(window as unknown as { electronAPI?: unknown }).electronAPI;
/** Sent as `platform` and `deviceLabel` with every sign-in and refresh; fixed when the page starts. */
export const clientPlatform: string = hasBridge ? desktopPlatformId : 'web';
export const clientDeviceLabel: string = hasBridge ? 'desktop' : 'browser';

/** A refresh is reused for this long after it succeeded. */
export const refreshReuseMs = 10_000;

export interface ServiceAuthCallbacks {
  getToken(): string | null;
  onRefreshed(answer: unknown): void;
  onFailed(): void;
}

let callbacks: ServiceAuthCallbacks = {
  getToken: () => null,
  onRefreshed: () => {},
  onFailed: () => {},
};

/** The auth store registers its callbacks once, when it is created. */
export function configureServiceAuth(next: ServiceAuthCallbacks): void {
  callbacks = next;
}

export class ServiceError extends Error {
  readonly status: number;
  readonly details?: unknown;
  constructor(message: string, status: number, details?: unknown) {
    super(message);
    this.name = 'ServiceError';
    this.status = status;
    this.details = details;
  }
}

/** An id (a cloud project's, a comment's, ...) as one path segment: ids come from files and answers. */
export function pathId(id: string): string {
  return encodeURIComponent(id);
}

let running: Promise<string | null> | null = null;
let lastRefresh: { token: string; at: number } | null = null;

/**
 * Forgets the last refresh's token, so no later request reuses it. Called at every sign-in and
 * sign-out: the token belongs to whoever was signed in when it was obtained.
 */
export function forgetRefreshedToken(): void {
  lastRefresh = null;
}

/** A new access token from the stored refresh token, or null. Never rejects. */
export function refreshAccessToken(): Promise<string | null> {
  if (running) return running;
  if (lastRefresh && Date.now() - lastRefresh.at < refreshReuseMs) return Promise.resolve(lastRefresh.token);
  const refresh = (async () => {
    let status: number | undefined;
    try {
      const refreshToken = await loadRefreshToken();
      if (!refreshToken) throw new Error('No stored sign-in');
      const response = await fetch(`${apiBaseUrl}/auth/refresh`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ refreshToken, platform: clientPlatform, deviceLabel: clientDeviceLabel }),
      });
      status = response.status;
      if (status < 200 || status > 299) throw new Error(`Refresh refused (${status})`);
      const answer = JSON.parse(await response.text()) as { accessToken?: unknown };
      if (typeof answer?.accessToken !== 'string' || answer.accessToken === '') throw new Error('No access token');
      callbacks.onRefreshed(answer);
      lastRefresh = { token: answer.accessToken, at: Date.now() };
      return answer.accessToken;
    } catch {
      if (status === 401) {
        callbacks.onFailed();
        await removeRefreshToken().catch(() => undefined);
      }
      lastRefresh = null;
      return null;
    } finally {
      running = null;
    }
  })();
  running = refresh;
  return refresh;
}

export interface ApiRequestOptions {
  method?: string;
  body?: unknown;
  headers?: Record<string, string>;
}

/** A successful answer's JSON; an empty body (a 204, or a DELETE that says nothing) is null. */
async function parseBody<T>(response: Response): Promise<T> {
  const text = await response.text();
  return (text.trim() === '' ? null : JSON.parse(text)) as T;
}

export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T> {
  const method = options.method ?? 'GET';
  const hasBody = options.body !== undefined;
  const send = (token: string | null) => {
    const headers: Record<string, string> = { ...(options.headers ?? {}) };
    if (hasBody) headers['Content-Type'] = 'application/json';
    if (token) headers.Authorization = `Bearer ${token}`;
    return fetch(apiBaseUrl + path, {
      method,
      headers,
      body: hasBody ? JSON.stringify(options.body) : undefined,
    });
  };

  const sentToken = callbacks.getToken();
  let response = await send(sentToken);
  if (response.status === 401 && sentToken) {
    const current = callbacks.getToken();
    const retryToken = current && current !== sentToken ? current : await refreshAccessToken();
    if (retryToken) response = await send(retryToken);
  }

  if (response.status < 200 || response.status > 299) {
    let body: Record<string, unknown>;
    try {
      const parsed: unknown = JSON.parse(await response.text());
      body = typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>) : {};
    } catch {
      body = { error: response.statusText };
    }
    const text = typeof body.error === 'string' && body.error !== '' ? body.error : 'Request failed';
    throw new ServiceError(text, response.status, body.details);
  }
  return parseBody<T>(response);
}

export interface ServiceClient {
  get<T = unknown>(path: string): Promise<T>;
  post<T = unknown>(path: string, body: unknown): Promise<T>;
  patch<T = unknown>(path: string, body: unknown): Promise<T>;
  put<T = unknown>(path: string, body: unknown): Promise<T>;
  delete<T = unknown>(path: string): Promise<T>;
}

export const serviceClient: ServiceClient = {
  get: (path) => apiRequest(path, { method: 'GET' }),
  post: (path, body) => apiRequest(path, { method: 'POST', body }),
  patch: (path, body) => apiRequest(path, { method: 'PATCH', body }),
  put: (path, body) => apiRequest(path, { method: 'PUT', body }),
  delete: (path) => apiRequest(path, { method: 'DELETE' }),
};
