// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

const h = vi.hoisted(() => ({ calls: [] as string[] }));
vi.mock('../canvas/MindMapCanvas', () => ({ MindMapCanvas: () => <div className="canvas-container" /> }));
vi.mock('../formulas/formulaStore', () => ({ startFormulaPass: () => () => undefined }));
vi.mock('../mindful/lexiconSync', () => ({
  startLexiconSync: () => h.calls.push('startLexiconSync'),
  startEmotionSync: () => h.calls.push('startEmotionSync'),
  stopLexiconSync: () => h.calls.push('stopLexiconSync'),
  stopEmotionSync: () => h.calls.push('stopEmotionSync'),
}));

import { authStore } from '../account/authStore';
import { documentStore } from '../document/store';
import { viewStore } from '../canvas/viewStore';
import { themeStore } from '../theme/themeStore';
import { App } from './App';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
let settle: () => void;

beforeEach(() => {
  h.calls = [];
  host = document.createElement('div');
  document.body.appendChild(host);
  authStore.setState({
    isLoading: true,
    isAuthenticated: false,
    showAuthModal: false,
    // The sign-in state settles when the test says so.
    initialize: () => new Promise<void>((resolve) => {
      h.calls.push('auth.initialize');
      settle = () => { authStore.setState({ isLoading: false }); resolve(); };
    }),
    openAuthModal: (tab = 'login') => { h.calls.push('openAuthModal:' + tab); },
  });
  documentStore.setState({
    initializeProject: async () => { h.calls.push('initializeProject'); },
  });
  const initOnline = viewStore.getState().initOnlineListener;
  viewStore.setState({ initOnlineListener: () => { h.calls.push('online'); return initOnline(); } });
  themeStore.setState({ initialize: () => { h.calls.push('theme'); } });
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

test('web build: "Loading..." until the sign-in state settles, then the sign-in gate; signing in shows the main view', async () => {
  act(() => root.render(<App />));
  expect(host.innerHTML).toBe('<div class="web-auth-gate-loading">Loading...</div>');
  // The project restore waits for the sign-in state.
  // The theme is applied before the sign-in state is asked for, in the same pass as the first rendering.
  expect(h.calls).toEqual(['online', 'theme', 'auth.initialize']);

  await act(async () => settle());
  expect([...h.calls].sort()).toEqual(['auth.initialize', 'initializeProject', 'online', 'openAuthModal:login',
    'startEmotionSync', 'startLexiconSync', 'theme']);
  expect(h.calls.indexOf('initializeProject')).toBeGreaterThan(h.calls.indexOf('auth.initialize'));
  expect(h.calls.indexOf('startLexiconSync')).toBeGreaterThan(h.calls.indexOf('initializeProject'));
  expect(host.querySelector('.app')).not.toBeNull();
  expect(host.querySelector('.toolbar')).toBeNull();
  expect(host.querySelector('.canvas-container')).toBeNull();

  act(() => authStore.setState({ isAuthenticated: true }));
  expect(host.querySelector('.app > .toolbar')).not.toBeNull();
  expect(host.querySelector('.app-body > .canvas-area > .canvas-container')).not.toBeNull();

  // Signing out unmounts the main view at once and opens the dialog again.
  act(() => authStore.setState({ isAuthenticated: false }));
  expect(host.querySelector('.toolbar')).toBeNull();
  expect(h.calls.filter((c) => c === 'openAuthModal:login')).toHaveLength(2);
});

test('the lexicon polls stop with the application, and never start when it ends before the sign-in settles', async () => {
  act(() => root.render(<App />));
  act(() => root.unmount());
  await act(async () => settle());
  expect(h.calls.filter((c) => c.includes('Sync'))).toEqual(['stopLexiconSync', 'stopEmotionSync']);
  root = createRoot(host);
});

test('the main view: bottom panel per mode, relationship banner, script-run notifications', async () => {
  authStore.setState({ isAuthenticated: true });
  act(() => root.render(<App />));
  await act(async () => settle());

  expect(host.querySelector('.mindful-bottom-panel')).toBeNull();
  act(() => viewStore.getState().setAppMode('mindful'));
  expect(host.querySelector('.canvas-area > .canvas-container + .mindful-bottom-panel > .mindful-input')).not.toBeNull();
  act(() => viewStore.getState().setAppMode('brainstorm'));
  expect(host.querySelectorAll('.mindful-bottom-panel')).toHaveLength(1);
  expect(host.querySelector('.mindful-bottom-panel > .brainstorm-panel')).not.toBeNull();
  act(() => viewStore.getState().setAppMode('mindmap'));
  expect(host.querySelector('.mindful-bottom-panel')).toBeNull();

  act(() => viewStore.getState().startRelationshipMode('root'));
  const banner = host.querySelector('.app-body > .relationship-banner')!;
  expect(banner.textContent).toBe('Click a target node to create a relationshipx');
  act(() => (banner.querySelector('.relationship-banner-cancel') as HTMLButtonElement).click());
  expect(viewStore.getState().relationshipMode).toBeNull();
  expect(host.querySelector('.relationship-banner')).toBeNull();

  act(() => documentStore.setState({ actionNotifications: ['first', 'second'] }));
  const toasts = host.querySelectorAll('.app > .action-notification-stack > .action-notification-toast');
  expect([...toasts].map((t) => t.textContent)).toEqual(['first', 'second']);
  act(() => (toasts[0] as HTMLElement).click());
  expect(documentStore.getState().actionNotifications).toEqual(['second']);
  act(() => documentStore.setState({ actionNotifications: [] }));
  expect(host.querySelector('.action-notification-stack')).toBeNull();
});
