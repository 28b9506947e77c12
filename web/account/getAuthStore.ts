// Lazy access to the auth store: the document store and the auth store load each other's module
// on first use, so neither has to exist before the other.
import type { AuthStore } from './authStore';

let loaded: Promise<AuthStore> | null = null;

/** Loads the auth store's module once and keeps it; a failure to load raises to the caller. */
export function getAuthStore(): Promise<AuthStore> {
  if (!loaded) {
    loaded = import('./authStore').then((authStoreModule) => authStoreModule.authStore);
    // A failed load may be retried by the next call.
    loaded.catch(() => {
      loaded = null;
    });
  }
  return loaded;
}
