// Refresh-token storage. On the desktop the native side keeps the token sealed for the user (through
// the bridge); in the web build it is sealed with AES-GCM under a non-extractable key that lives in
// this origin's IndexedDB beside the sealed record. The legacy plain `tw_refresh_token` of local
// storage is read once, sealed, and removed. Loading never rejects in the web build (null instead).

interface TokenBridge {
  storeRefreshToken?(token: string): Promise<unknown>;
  getRefreshToken?(): Promise<string | null>;
  deleteRefreshToken?(): Promise<unknown>;
}

function bridge(): TokenBridge | null {
  if (typeof window === 'undefined') return null;
  return ((window as unknown as { electronAPI?: TokenBridge | null }).electronAPI ?? null);
}

const legacyKey = 'tw_refresh_token';
const dbName = 'tarnwick-auth';
const storeName = 'secrets';
const keyRecord = 'token-key';
const sealedRecord = 'refresh-token';

interface SealedToken {
  iv: Uint8Array<ArrayBuffer>;
  data: ArrayBuffer;
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
  });
}

function openDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined') {
      reject(new Error('IndexedDB is not available'));
      return;
    }
    const open = indexedDB.open(dbName, 1);
    open.onupgradeneeded = () => open.result.createObjectStore(storeName);
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error ?? new Error('IndexedDB cannot be opened'));
  });
}

async function withStore<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => Promise<T>): Promise<T> {
  const db = await openDb();
  try {
    const tx = db.transaction(storeName, mode);
    const done = new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'));
      tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'));
    });
    const result = await work(tx.objectStore(storeName));
    await done;
    return result;
  } finally {
    db.close();
  }
}

function readRecord<T>(name: string): Promise<T | undefined> {
  return withStore('readonly', (store) => request(store.get(name)) as Promise<T | undefined>);
}

/** The token key, generated (not extractable, encrypt and decrypt only) and stored on first use. */
async function tokenKey(): Promise<CryptoKey> {
  const existing = await readRecord<CryptoKey>(keyRecord);
  if (existing) return existing;
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  await withStore('readwrite', (store) => request(store.put(key, keyRecord)));
  return key;
}

async function sealAndStore(token: string): Promise<void> {
  const key = await tokenKey();
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const data = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(token));
  const sealed: SealedToken = { iv, data };
  await withStore('readwrite', (store) => request(store.put(sealed, sealedRecord)));
  localStorage.removeItem(legacyKey);
}

function legacyToken(): string | null {
  try {
    const value = localStorage.getItem(legacyKey);
    return value ? value : null;
  } catch {
    return null;
  }
}

/** Stores the token, replacing any earlier one; rejects when it cannot be stored. */
export function saveRefreshToken(token: string): Promise<unknown> {
  const api = bridge();
  if (api?.storeRefreshToken) return api.storeRefreshToken(token);
  return sealAndStore(token);
}

/** The stored token, or null when there is none or it cannot be read. */
export function loadRefreshToken(): Promise<string | null> {
  const api = bridge();
  if (api?.getRefreshToken) return api.getRefreshToken();
  return loadWebToken();
}

async function loadWebToken(): Promise<string | null> {
  try {
    const [sealed, key] = await Promise.all([readRecord<SealedToken>(sealedRecord), readRecord<CryptoKey>(keyRecord)]);
    if (sealed && key) {
      try {
        const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: sealed.iv }, key, sealed.data);
        return new TextDecoder().decode(plain);
      } catch {
        await withStore('readwrite', (store) => request(store.delete(sealedRecord)));
        return null;
      }
    }
    if (sealed && !key) {
      // Sealed under a key that is gone: it can never be opened again.
      await withStore('readwrite', (store) => request(store.delete(sealedRecord)));
      return null;
    }
  } catch {
    // Storage that cannot be opened: only a legacy plain entry can still be read.
  }
  const legacy = legacyToken();
  if (!legacy) return null;
  try {
    await sealAndStore(legacy);
  } catch {
    // Left in place: tried again at the next read.
  }
  return legacy;
}

/** Removes the stored token (nothing stored is success); rejects when removing fails. */
export function removeRefreshToken(): Promise<unknown> {
  const api = bridge();
  if (api?.deleteRefreshToken) return api.deleteRefreshToken();
  return (async () => {
    await withStore('readwrite', (store) => request(store.delete(sealedRecord)));
    localStorage.removeItem(legacyKey);
  })();
}
