// Values read by FETCH, shared by every formula of the page.

export interface FetchEntry {
  status: 'pending' | 'resolved' | 'error';
  data?: unknown;
  error?: string;
  ts?: number;
}

/** Keyed by `fetchKey` (URL and key path); keys are document text, so a Map and never a plain object. */
export type FetchCache = Map<string, FetchEntry>;

export const fetchCacheTtlMs = 60_000;

export const fetchCache: FetchCache = new Map();

/** One key per (URL, key path) pair; an absent path and an empty path are the same. */
export function fetchKey(url: string, path: string): string {
  return JSON.stringify([url, path]);
}

/** Drops every settled entry older than the time to live; pending entries stay. */
export function pruneFetchCache(cache: FetchCache = fetchCache, now: number = Date.now()): void {
  for (const [key, entry] of cache) {
    if (entry.ts !== undefined && now - entry.ts > fetchCacheTtlMs) cache.delete(key);
  }
}
