import { describe, expect, test } from 'vitest';
import { globalShortcut } from './shortcuts';

const key = (k: string, mods: Partial<{ ctrl: boolean; meta: boolean; shift: boolean }> = {}) => ({
  key: k, ctrlKey: !!mods.ctrl, metaKey: !!mods.meta, shiftKey: !!mods.shift,
});

describe('globalShortcut', () => {
  test.each([
    [key('s', { ctrl: true }), 'save'],
    [key('S', { ctrl: true }), 'save'], // Caps Lock on
    [key('s', { meta: true }), 'save'],
    [key('S', { ctrl: true, shift: true }), 'saveAs'],
    [key('s', { ctrl: true, shift: true }), 'saveAs'], // Caps Lock with Shift
    [key('o', { ctrl: true }), 'open'],
    [key('e', { meta: true }), 'export'],
    [key('n', { ctrl: true }), 'new'],
    [key('F5'), 'present'],
    [key('F5', { shift: true }), 'present'],
    [key('F5', { ctrl: true }), 'present'],
    [key('0', { ctrl: true }), 'resetView'],
    [key('=', { ctrl: true }), 'zoomIn'],
    [key('-', { meta: true }), 'zoomOut'],
  ] as const)('%o -> %s', (e, action) => {
    expect(globalShortcut(e)).toBe(action);
  });

  test.each([
    key('s'), key('o'), key('n', { shift: true }), key('x', { ctrl: true }), key('z', { ctrl: true }),
    key('y', { ctrl: true }), key('f', { ctrl: true }), key('Enter', { ctrl: true }),
  ])('%o is not a global key', (e) => {
    expect(globalShortcut(e)).toBeNull();
  });
});
