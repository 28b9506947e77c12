import { describe, expect, test, vi } from 'vitest';
import { createViewStore } from './viewStore';
import { computeBounds } from './layout';

describe('zoom and pan', () => {
  test('setZoom clamps; zoomIn and zoomOut stop at the limits', () => {
    const s = createViewStore();
    s.getState().setZoom(5);
    expect(s.getState().zoom).toBe(3);
    s.getState().zoomIn();
    expect(s.getState().zoom).toBe(3);
    s.getState().setZoom(0.01);
    expect(s.getState().zoom).toBe(0.1);
    s.getState().zoomOut();
    expect(s.getState().zoom).toBe(0.1);
    s.getState().resetView();
    s.getState().zoomIn();
    s.getState().zoomIn();
    expect(s.getState().zoom).toBeCloseTo(1.44, 12);
  });

  test('zooming about a point keeps the canvas point under it', () => {
    const s = createViewStore();
    s.getState().setZoom(2, 100, 50);
    expect(s.getState()).toMatchObject({ zoom: 2, panX: -100, panY: -50 });
    // canvas point (100, 50) is still drawn at screen (100, 50)
    const { zoom, panX, panY } = s.getState();
    expect([panX + zoom * 100, panY + zoom * 50]).toEqual([100, 50]);
    s.getState().setPan(37, -12);
    s.getState().setZoom(10, 300, 200); // clamped to 3, ratio 1.5
    const v = s.getState();
    expect(v.zoom).toBe(3);
    expect(v.panX).toBeCloseTo(300 - (300 - 37) * 1.5, 12);
    expect(v.panY).toBeCloseTo(200 - (200 + 12) * 1.5, 12);
  });

  test('a point without both coordinates changes only the zoom', () => {
    const s = createViewStore();
    s.getState().setPan(10, 20);
    s.getState().setZoom(2, 100);
    expect(s.getState()).toMatchObject({ zoom: 2, panX: 10, panY: 20 });
  });

  test('zoom, pan and their changes arrive in one state change', () => {
    const s = createViewStore();
    const seen = vi.fn();
    s.subscribe(seen);
    s.getState().setZoom(2, 100, 50);
    expect(seen).toHaveBeenCalledTimes(1);
  });
});

describe('fitToScreen', () => {
  test.each([
    ['a 2000 × 1000 map', { a: { x: 0, y: 0, w: 2000, h: 1000 } }, 0.5, 600, 400],
    ['a single node is capped at 2', { a: { x: 0, y: 0, w: 160, h: 42 } }, 2, 600, 400],
    ['an off-centre map', { a: { x: 500, y: -250, w: 2000, h: 1000 } }, 0.5, 350, 525],
    ['an empty layout', {}, 2, 600, 400],
  ])('%s', (_name, boxes, zoom, panX, panY) => {
    const s = createViewStore();
    s.getState().fitToScreen(computeBounds(new Map(Object.entries(boxes))), 1200, 800);
    expect(s.getState()).toMatchObject({ zoom, panX, panY });
  });

  test('does nothing without bounds', () => {
    const s = createViewStore();
    s.getState().setPan(5, 6);
    s.getState().fitToScreen(null, 1200, 800);
    expect(s.getState()).toMatchObject({ zoom: 1, panX: 5, panY: 6 });
  });

  test('a huge map fits below the smallest zoom; the next zoom step clamps again', () => {
    const s = createViewStore();
    s.getState().fitToScreen(computeBounds(new Map(Object.entries({ a: { x: 1000, y: 0, w: 100000, h: 100 } }))), 1200, 800);
    expect(s.getState()).toMatchObject({ zoom: 0.01, panX: 590, panY: 400 });
    s.getState().zoomIn();
    expect(s.getState().zoom).toBe(0.1);
  });

  test.each([
    ['200 px wide (zero quotient)', 200, 800],
    ['150 px high (negative quotient)', 1200, 150],
  ])('a fit into a canvas %s is ignored', (_name, w, h) => {
    const s = createViewStore();
    s.getState().setZoom(1.5);
    s.getState().setPan(7, 8);
    s.getState().fitToScreen(computeBounds(new Map(Object.entries({ a: { x: 0, y: 0, w: 160, h: 42 } }))), w, h);
    expect(s.getState()).toMatchObject({ zoom: 1.5, panX: 7, panY: 8 });
  });

  test('an all-zero canvas with an empty layout leaves the view as it was', () => {
    const s = createViewStore();
    s.getState().setPan(1, 2);
    s.getState().fitToScreen(computeBounds(new Map()), 200, 200); // 0 / 0
    expect(s.getState()).toMatchObject({ zoom: 1, panX: 1, panY: 2 });
  });
});

describe('panels and modes', () => {
  test('properties and comments exclude each other only when opening', () => {
    const s = createViewStore();
    s.getState().toggleComments();
    s.getState().toggleProperties();
    expect(s.getState()).toMatchObject({ showProperties: true, showComments: false });
    s.getState().toggleProperties();
    expect(s.getState()).toMatchObject({ showProperties: false, showComments: false });
    s.getState().toggleProperties();
    s.getState().toggleComments();
    expect(s.getState()).toMatchObject({ showProperties: false, showComments: true });
    s.getState().toggleComments();
    expect(s.getState()).toMatchObject({ showProperties: false, showComments: false });
  });

  test('opening the settings dialog closes the settings menu', () => {
    const s = createViewStore();
    s.getState().toggleSettings();
    s.getState().setSettingsTab('fonts');
    s.getState().openSettingsPanel();
    expect(s.getState()).toMatchObject({ showSettings: false, showSettingsPanel: true, settingsTab: 'appearance' });
    s.getState().openSettingsPanel('themes');
    expect(s.getState().settingsTab).toBe('themes');
    s.getState().closeSettingsPanel();
    expect(s.getState().showSettingsPanel).toBe(false);
  });

  test('defaults, in order', () => {
    const s = createViewStore();
    const data = Object.fromEntries(Object.entries(s.getState()).filter(([, v]) => typeof v !== 'function'));
    expect(Object.keys(data)).toEqual(['appMode', 'zoom', 'panX', 'panY', 'showMiniMap', 'showProperties',
      'showComments', 'showProjectBrowser', 'showSearch', 'showSettings', 'showSettingsPanel', 'settingsTab',
      'presentationMode', 'contextMenu', 'relationshipMode', 'isOnline']);
    expect(data).toMatchObject({ appMode: 'mindmap', zoom: 1, showMiniMap: true, settingsTab: 'appearance',
      contextMenu: null, relationshipMode: null });
  });

  test('context menu, relationship mode, app mode and flags', () => {
    const s = createViewStore();
    const st = () => s.getState();
    st().openContextMenu(10, 20, 'n1');
    expect(st().contextMenu).toEqual({ x: 10, y: 20, nodeId: 'n1' });
    st().closeContextMenu();
    expect(st().contextMenu).toBeNull();
    st().startRelationshipMode('a');
    expect(st().relationshipMode).toEqual({ fromId: 'a' });
    st().cancelRelationshipMode();
    expect(st().relationshipMode).toBeNull();
    st().setAppMode('mindful');
    expect(st().appMode).toBe('mindful');
    st().toggleSearch(); st().toggleProjectBrowser();
    expect(st()).toMatchObject({ showSearch: true, showProjectBrowser: true });
  });

  test('the online listener follows the browser flag and can be removed', () => {
    const listeners = new Map<string, () => void>();
    const nav = { onLine: false };
    vi.stubGlobal('navigator', nav);
    vi.stubGlobal('window', {
      addEventListener: (t: string, f: () => void) => listeners.set(t, f),
      removeEventListener: (t: string) => listeners.delete(t),
    });
    try {
      const s = createViewStore();
      expect(s.getState().isOnline).toBe(false);
      const stop = s.getState().initOnlineListener();
      nav.onLine = true;
      listeners.get('online')!();
      expect(s.getState().isOnline).toBe(true);
      nav.onLine = false;
      listeners.get('offline')!();
      expect(s.getState().isOnline).toBe(false);
      stop();
      expect(listeners.size).toBe(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
