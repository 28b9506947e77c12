// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, test, vi } from 'vitest';
import { SettingsMenu, settingsMenuPlace } from './SettingsMenu';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => { document.body.innerHTML = ''; });

const rect = (r: Partial<DOMRect>) => ({ x: 0, y: 0, top: 0, left: 0, width: 0, height: 0, right: 0, bottom: 0, ...r }) as DOMRect;
function element(r: Partial<DOMRect>, className = ''): HTMLElement {
  const el = document.createElement('div');
  el.className = className;
  el.getBoundingClientRect = () => rect(r);
  document.body.appendChild(el);
  return el;
}

test.each([
  ['under a visible button', () => element({ width: 32, height: 32, right: 1100, bottom: 40 }), { top: 48, right: 180 }],
  ['at least 8 px from the right edge', () => element({ width: 32, height: 32, right: 1279, bottom: 40 }), { top: 48, right: 8 }],
  ['a hidden button: under the toolbar', () => { element({ bottom: 60 }, 'toolbar'); return element({}); }, { top: 68, right: 8 }],
  ['no button and no toolbar', () => null, { top: 56, right: 8 }],
])('placing the menu, %s', (_, anchor, place) => {
  vi.stubGlobal('innerWidth', 1280);
  expect(settingsMenuPlace(anchor())).toEqual(place);
  vi.unstubAllGlobals();
});

test.each([
  [false, true, true],
  [true, true, false],
  [false, false, false],
])('signed in %s, online %s: Sign In shown %s', (isAuthenticated, isOnline, shown) => {
  const calls: string[] = [];
  const host = document.createElement('div');
  const root = createRoot(host);
  act(() => root.render(
    <SettingsMenu anchor={null} isAuthenticated={isAuthenticated} isOnline={isOnline}
      openSettingsPanel={(tab) => calls.push('panel:' + tab)} toggleSettings={() => calls.push('toggle')}
      openAuthModal={(tab) => calls.push('auth:' + tab)} />,
  ));
  const signIn = [...document.querySelectorAll('.settings-menu-item')].find((e) => e.textContent === 'Sign In');
  expect(Boolean(signIn)).toBe(shown);
  act(() => [...document.querySelectorAll<HTMLElement>('.settings-menu-item')].forEach((e) => e.click()));
  // The coming-soon entries do nothing; Appearance opens the dialog on its tab.
  expect(calls).toEqual(shown ? ['panel:appearance', 'toggle', 'auth:login'] : ['panel:appearance']);
  act(() => root.unmount());
});
