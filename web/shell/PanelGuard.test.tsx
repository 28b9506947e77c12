// @vitest-environment jsdom
// A fault injected into the drawing of each panel: the panel shows its one line, the canvas and the
// toolbar go on working, and the panel draws again after the next change.
import { act, forwardRef, type ComponentType } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

const h = vi.hoisted(() => ({ broken: null as string | null }));

/** The real component, throwing while its panel is the broken one. */
function faulty<P extends object>(name: string, Real: ComponentType<P>): ComponentType<P> {
  return function Faulty(props: P) {
    if (h.broken === name) throw new Error(`${name} went wrong`);
    return <Real {...props} />;
  };
}

vi.mock('../canvas/MindMapCanvas', () => ({ MindMapCanvas: () => <div className="canvas-container" /> }));
vi.mock('../formulas/formulaStore', () => ({ startFormulaPass: () => () => undefined }));
vi.mock('../mindful/lexiconSync', () => ({
  startLexiconSync: () => undefined, startEmotionSync: () => undefined,
  stopLexiconSync: () => undefined, stopEmotionSync: () => undefined,
}));
vi.mock('./Toolbar', async (real) => ({ Toolbar: faulty('toolbar', (await real<typeof import('./Toolbar')>()).Toolbar) }));
vi.mock('./PropertiesSidebar', async (real) => ({
  PropertiesSidebar: faulty('sidebar', (await real<typeof import('./PropertiesSidebar')>()).PropertiesSidebar),
}));
vi.mock('../files/ProjectBrowser', async (real) => ({
  ProjectBrowser: faulty('browser', (await real<typeof import('../files/ProjectBrowser')>()).ProjectBrowser),
}));
vi.mock('../account/CommentsPanel', async (real) => ({
  CommentsPanel: faulty('comments', (await real<typeof import('../account/CommentsPanel')>()).CommentsPanel),
}));
vi.mock('../account/ShareDialog', async (real) => {
  const { ShareDialog } = await real<typeof import('../account/ShareDialog')>();
  return {
    ShareDialog: forwardRef<HTMLDivElement, Parameters<typeof ShareDialog>[0]>(function Faulty(props, ref) {
      if (h.broken === 'share') throw new Error('share went wrong');
      return <ShareDialog {...props} ref={ref} />;
    }),
  };
});
vi.mock('../theme/SettingsPanel', async (real) => ({
  SettingsPanel: faulty('settings', (await real<typeof import('../theme/SettingsPanel')>()).SettingsPanel),
}));
vi.mock('../mindful/MindfulInput', async (real) => ({
  MindfulInput: faulty('mindful', (await real<typeof import('../mindful/MindfulInput')>()).MindfulInput),
}));
vi.mock('../mindful/BrainstormPanel', async (real) => ({
  BrainstormPanel: faulty('brainstorm', (await real<typeof import('../mindful/BrainstormPanel')>()).BrainstormPanel),
}));
vi.mock('../scripts/NotificationStack', async (real) => ({
  NotificationStack: faulty('notifications', (await real<typeof import('../scripts/NotificationStack')>()).NotificationStack),
}));

import { authStore } from '../account/authStore';
import { documentStore } from '../document/store';
import { viewStore } from '../canvas/viewStore';
import { themeStore } from '../theme/themeStore';
import { App } from './App';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
const quiet = vi.spyOn(console, 'error');
const swallow = (e: Event) => e.preventDefault();

beforeEach(() => {
  h.broken = null;
  // Nothing leaves the machine: the panels' service calls fail at once.
  vi.stubGlobal('fetch', () => Promise.reject(new TypeError('offline in this test')));
  // React reports each caught fault on the console and the window; they are expected here.
  quiet.mockImplementation(() => undefined);
  window.addEventListener('error', swallow);
  host = document.createElement('div');
  document.body.appendChild(host);
  authStore.setState({ isLoading: false, isAuthenticated: true, initialize: async () => undefined });
  documentStore.setState({ initializeProject: async () => undefined, actionNotifications: [] });
  documentStore.getState().newProject();
  viewStore.setState({
    initOnlineListener: () => () => undefined, isOnline: true, zoom: 1, appMode: 'mindmap', showProperties: false,
    showProjectBrowser: false, showComments: false, showSettingsPanel: false,
  });
  themeStore.setState({ initialize: () => undefined });
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  window.removeEventListener('error', swallow);
  quiet.mockReset();
  vi.unstubAllGlobals();
});

const press = (selector: string) => (document.querySelector(selector) as HTMLElement).click();
const faultLines = () => [...document.querySelectorAll('.panel-fault')].map((e) => e.textContent);

it.each<[string, () => void, string]>([
  ['toolbar', () => undefined, '.toolbar'],
  ['sidebar', () => viewStore.setState({ showProperties: true }), '.sidebar'],
  ['browser', () => viewStore.setState({ showProjectBrowser: true }), '.project-browser'],
  ['comments', () => viewStore.setState({ showComments: true }), '.comments-panel'],
  ['share', () => press('.toolbar .share-btn'), '.share-dropdown'],
  ['settings', () => viewStore.getState().openSettingsPanel(), '.settings-panel'],
  ['mindful', () => viewStore.getState().setAppMode('mindful'), '.mindful-input'],
  ['brainstorm', () => viewStore.getState().setAppMode('brainstorm'), '.brainstorm-panel'],
  ['notifications', () => documentStore.setState({ actionNotifications: ['hello'] }), '.action-notification-stack'],
])('a fault while the %s draws shows its line and leaves the rest working', (name, open, drawn) => {
  h.broken = name;
  act(() => root.render(<App />));
  act(open);
  expect(faultLines()).toEqual([`This panel cannot be shown: ${name} went wrong`]);
  expect(document.querySelector(drawn)).toBeNull();
  expect(host.querySelector('.canvas-area > .canvas-container')).not.toBeNull();
  if (name !== 'toolbar') {
    // The toolbar still works.
    const zoom = viewStore.getState().zoom;
    act(() => press('.toolbar button[data-action="zoom-in"]'));
    expect(viewStore.getState().zoom).toBeGreaterThan(zoom);
  }
  expect(faultLines()).toHaveLength(1);

  // Mended: the next change of what the page holds draws the panel again.
  h.broken = null;
  if (name === 'sidebar') act(() => viewStore.setState({ showProperties: true }));
  act(() => documentStore.getState().setProjectName('Changed'));
  expect(faultLines()).toEqual([]);
  expect(document.querySelector(drawn)).not.toBeNull();
});
