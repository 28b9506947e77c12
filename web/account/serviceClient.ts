// The REST client of the service: JSON requests with the signed-in user's bearer token, one
// repetition after a refused token, and the error every failed call raises.

const serviceEndpoint: string = import.meta.env.TW_SERVICE_ENDPOINT ?? '';
export const apiBaseUrl = `${serviceEndpoint}/api`;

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

/**
 * A new access token from the stored refresh token, or null. Refresh-token storage is not part
 * of this build yet, so there is never a stored token and the answer is null.
 */
export async function refreshAccessToken(): Promise<string | null> {
  return null;
}

export interface ApiRequestOptions {
  method?: string;
  body?: unknown;
  headers?: Record<string, string>;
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
  return JSON.parse(await response.text()) as T;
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
