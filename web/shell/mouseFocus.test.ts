// @vitest-environment jsdom
import { expect, it } from 'vitest';
import { mousePressedBarButton } from './mouseFocus';

document.body.innerHTML = `
  <div class="toolbar"><button id="zoom"><svg><path id="icon"></path></svg></button><input id="name"></div>
  <div class="new-menu"><button id="blank">Blank Project</button></div>
  <div class="settings-menu"><button id="theme">Appearance</button></div>
  <div class="dialog"><button id="ok">OK</button></div>`;

it.each([
  ['a toolbar button clicked with the mouse', 'zoom', 1, 'zoom'],
  ['the icon inside it', 'icon', 1, 'zoom'],
  ['a menu button', 'blank', 2, 'blank'],
  ['a settings menu button', 'theme', 1, 'theme'],
  ['a toolbar button pressed from the keyboard', 'zoom', 0, null],
  ['a field of the toolbar', 'name', 1, null],
  ['a dialog button', 'ok', 1, null],
])('%s', (_name, target, detail, released) => {
  const found = mousePressedBarButton({ detail, target: document.getElementById(target) });
  expect(found?.id ?? null).toBe(released);
});
