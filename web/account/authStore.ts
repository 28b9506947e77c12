// The observable sign-in state. The sign-in flows themselves are added with the account screens;
// until then nobody is signed in.
import { createStore } from 'zustand/vanilla';
import { configureServiceAuth } from './serviceClient';

export interface UserProfile {
  id: string;
  name: string;
  email: string;
  avatarUrl?: string | null;
  plan?: string;
  userId?: string;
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
}

export const authStore = createStore<AuthState>()((set, get) => ({
  user: null,
  accessToken: null,
  isAuthenticated: false,
  isLoading: true,
  _initStarted: false,
  showAuthModal: false,
  authModalTab: 'login',
  openAuthModal: (tab = 'login') => set({ showAuthModal: true, authModalTab: tab }),
  closeAuthModal: () => set({ showAuthModal: false }),
  initialize: async () => {
    if (get()._initStarted) return;
    set({ _initStarted: true });
    // No sign-in can be restored yet: no stored refresh token exists, so the user stays signed out.
    set({ isLoading: false });
  },
}));

export type AuthStore = typeof authStore;

configureServiceAuth({
  getToken: () => authStore.getState().accessToken,
  onRefreshed: (answer) => {
    const { user, accessToken } = (answer ?? {}) as { user?: UserProfile; accessToken?: string };
    authStore.setState({ user: user ?? null, accessToken: accessToken ?? null, isAuthenticated: true });
  },
  onFailed: () => authStore.setState({ user: null, accessToken: null, isAuthenticated: false }),
});

export default authStore;
