// The observable sign-in state and every way of signing in and out: e-mail and password,
// registration, Google (the native loopback flow on the desktop, a full-page redirect in the web
// build), the silent sign-in with the stored refresh token at start-up, and sign-out. The access
// token lives only here, in memory; the refresh token goes to tokenStorage.
import { createStore } from 'zustand/vanilla';
import {
  apiBaseUrl,
  clientDeviceLabel,
  clientPlatform,
  configureServiceAuth,
  forgetRefreshedToken,
  serviceClient,
  ServiceError,
} from './serviceClient';
import { loadRefreshToken, removeRefreshToken, saveRefreshToken } from './tokenStorage';

export interface UserProfile {
  id: string;
  name: string;
  email: string;
  avatarUrl?: string | null;
  plan?: string;
  userId?: string;
}

export interface AuthSession {
  user: UserProfile;
  accessToken: string;
  refreshToken: string;
}

export interface GoogleOAuthConfig {
  clientId?: string;
  redirectUri?: string;
}

export interface AuthState {
  user: UserProfile | null;
  accessToken: string | null;
  isAuthenticated: boolean;
  isLoading: boolean;
  _initStarted: boolean;
  showAuthModal: boolean;
  authModalTab: string;
  openAuthModal(tab?: string): void;
  closeAuthModal(): void;
  /** Settles the sign-in state once per page; a second call returns at once. Never fails. */
  initialize(): Promise<void>;
  login(email: string, password: string): Promise<UserProfile>;
  register(email: string, password: string, name: string): Promise<UserProfile>;
  _completeGoogleAuth(code: string, redirectUri: string): Promise<UserProfile>;
  /** True when a `google_code` of this tab's redirect was found and the sign-in completed. Never fails. */
  handleGoogleRedirectCode(): Promise<boolean>;
  /** The user, or undefined when the sign-in did not happen (cancelled, unavailable). */
  loginWithGoogle(): Promise<UserProfile | undefined>;
  logout(): Promise<void>;
}

/** Google's OAuth 2.0 authorization endpoint. */
export const googleAuthorizationUrl = 'https://accounts.google.com/o/oauth2/v2/auth';

/**
 * Session-storage key of the web redirect this tab started: a random value and the time. A
 * `google_code` is exchanged only when it is there and fresh, so a crafted link cannot sign the
 * visitor into someone else's account.
 */
export const googlePendingKey = 'tw_google_pending';
export const googlePendingMaxAgeMs = 10 * 60_000;

/** Leaving the page for Google's sign-in (a seam for tests, where the page cannot unload). */
export const pageNavigation = { assign: (url: string) => location.assign(url) };

interface OAuthBridge {
  openOAuthWindow?(): Promise<unknown>;
}

function oauthBridge(): OAuthBridge | null {
  if (typeof window === 'undefined') return null;
  return (window as unknown as { electronAPI?: OAuthBridge | null }).electronAPI ?? null;
}

/** The service's Google settings; null when it cannot be reached or refuses. An answer that is not JSON raises. */
async function fetchGoogleConfig(): Promise<GoogleOAuthConfig | null> {
  let response: Response;
  try {
    response = await fetch(`${apiBaseUrl}/auth/google/config`);
  } catch {
    return null;
  }
  if (response.status < 200 || response.status > 299) return null;
  return (await response.json()) as GoogleOAuthConfig;
}

/** Takes this tab's pending redirect marker away; true when it was there and fresh. */
function takePendingRedirect(): boolean {
  try {
    const raw = sessionStorage.getItem(googlePendingKey);
    sessionStorage.removeItem(googlePendingKey);
    if (!raw) return false;
    const { nonce, at } = JSON.parse(raw) as { nonce?: unknown; at?: unknown };
    return typeof nonce === 'string' && nonce.length >= 16 && typeof at === 'number' &&
      Date.now() - at >= 0 && Date.now() - at < googlePendingMaxAgeMs;
  } catch {
    return false;
  }
}

function randomNonce(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** What a completed sign-in tells the rest of the page (web/app/accountLink.ts sets it). */
let signedInHandler: ((accessToken: string) => unknown) | null = null;

/** Sets what each completed sign-in calls, after the sign-in state is published. */
export function onSignedIn(handler: ((accessToken: string) => unknown) | null): void {
  signedInHandler = handler;
}

export const authStore = createStore<AuthState>()((set, get) => {
  /** Stores the refresh token first: a sign-in whose token cannot be kept does not happen. */
  async function completeSignIn(session: AuthSession): Promise<UserProfile> {
    await saveRefreshToken(session.refreshToken);
    forgetRefreshedToken();
    set({ user: session.user, accessToken: session.accessToken, isAuthenticated: true, showAuthModal: false });
    const accessToken = session.accessToken;
    void Promise.resolve()
      .then(() => signedInHandler?.(accessToken))
      .catch(() => undefined);
    return session.user;
  }

  return {
    user: null,
    accessToken: null,
    isAuthenticated: false,
    isLoading: true,
    _initStarted: false,
    showAuthModal: false,
    authModalTab: 'login',
    openAuthModal: (tab = 'login') => set({ showAuthModal: true, authModalTab: tab }),
    closeAuthModal: () => set({ showAuthModal: false }),

    async login(email, password) {
      const session = await serviceClient.post<AuthSession>('/auth/login', {
        email, password, platform: clientPlatform, deviceLabel: clientDeviceLabel,
      });
      return completeSignIn(session);
    },

    async register(email, password, name) {
      const session = await serviceClient.post<AuthSession>('/auth/register', {
        email, password, name, platform: clientPlatform, deviceLabel: clientDeviceLabel,
      });
      return completeSignIn(session);
    },

    async _completeGoogleAuth(code, redirectUri) {
      const session = await serviceClient.post<AuthSession>('/auth/google', {
        code, redirectUri, platform: clientPlatform, deviceLabel: clientDeviceLabel,
      });
      return completeSignIn(session);
    },

    async loginWithGoogle() {
      const api = oauthBridge();
      if (api?.openOAuthWindow) {
        const session = (await api.openOAuthWindow()) as AuthSession | null;
        if (!session) return undefined;
        return completeSignIn(session);
      }
      const config = await fetchGoogleConfig();
      if (!config?.clientId) return undefined;
      sessionStorage.setItem(googlePendingKey, JSON.stringify({ nonce: randomNonce(), at: Date.now() }));
      const state = JSON.stringify({ origin: location.origin, returnPath: location.pathname, mode: 'redirect' });
      const query = [
        ['client_id', config.clientId],
        ['redirect_uri', config.redirectUri ?? ''],
        ['response_type', 'code'],
        ['scope', 'openid email profile'],
        ['access_type', 'offline'],
        ['prompt', 'consent'],
        ['state', state],
      ].map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&');
      pageNavigation.assign(`${googleAuthorizationUrl}?${query}`);
      return undefined;
    },

    async handleGoogleRedirectCode() {
      if (typeof location === 'undefined') return false;
      const code = new URLSearchParams(location.search).get('google_code');
      if (!code) return false;
      history.replaceState(history.state, '', location.pathname);
      if (!takePendingRedirect()) return false;
      try {
        const config = await fetchGoogleConfig();
        if (!config) return false;
        await get()._completeGoogleAuth(code, config.redirectUri ?? '');
        return true;
      } catch {
        return false;
      }
    },

    async initialize() {
      if (get()._initStarted) return;
      set({ _initStarted: true });
      try {
        if (await get().handleGoogleRedirectCode()) return;
        let refreshToken: string | null = null;
        try {
          refreshToken = await loadRefreshToken();
        } catch {
          refreshToken = null;
        }
        if (!refreshToken) return;
        try {
          const answer = await serviceClient.post<{ user: UserProfile; accessToken: string }>('/auth/refresh', {
            refreshToken, platform: clientPlatform, deviceLabel: clientDeviceLabel,
          });
          set({ user: answer.user, accessToken: answer.accessToken, isAuthenticated: true });
        } catch (err) {
          const refused = (err instanceof ServiceError && err.status === 401) ||
            (err instanceof Error && err.message === 'Invalid session');
          if (refused) await removeRefreshToken().catch(() => undefined);
        }
      } finally {
        set({ isLoading: false });
      }
    },

    async logout() {
      if (get().accessToken) {
        try {
          const refreshToken = await loadRefreshToken();
          if (refreshToken) await serviceClient.post('/auth/logout', { refreshToken });
        } catch {
          // Signing out happens locally whatever the service says.
        }
      }
      await removeRefreshToken().catch(() => undefined);
      forgetRefreshedToken();
      set({ user: null, accessToken: null, isAuthenticated: false });
    },
  };
});

export type AuthStore = typeof authStore;

configureServiceAuth({
  getToken: () => authStore.getState().accessToken,
  onRefreshed: (answer) => {
    const { user, accessToken } = (answer ?? {}) as { user?: UserProfile; accessToken?: string };
    authStore.setState({ user: user ?? null, accessToken: accessToken ?? null, isAuthenticated: true });
  },
  onFailed: () => authStore.setState({ user: null, accessToken: null, isAuthenticated: false }),
});

export const authStoreModule = { authStore };
export default authStore;
