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
}

export const authStore = createStore<AuthState>()((set) => ({
  user: null,
  accessToken: null,
  isAuthenticated: false,
  isLoading: true,
  _initStarted: false,
  showAuthModal: false,
  authModalTab: 'login',
  openAuthModal: (tab = 'login') => set({ showAuthModal: true, authModalTab: tab }),
  closeAuthModal: () => set({ showAuthModal: false }),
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
