// Lazy access to the auth store: the modules that only ask who is signed in (the cloud, live and
// files operations, Mindful's service calls) load the sign-in module, which configures the service
// client's tokens, on first use rather than with themselves.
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
