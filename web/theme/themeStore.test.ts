// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { themeCatalogue, themeVariableNames } from './catalogue';
import { createThemeStore, themeStorageKey } from './themeStore';

const tarnwick = themeCatalogue.tarnwick.vars;
const titleBar = vi.fn();

/** The custom properties currently on the document root, in order. */
function rootVars(): Record<string, string> {
  const style = document.documentElement.style;
  const out: Record<string, string> = {};
  for (let i = 0; i < style.length; i++) {
    const name = style.item(i);
    if (name.startsWith('--')) out[name] = style.getPropertyValue(name);
  }
  return out;
}

const stored = () => JSON.parse(localStorage.getItem(themeStorageKey) ?? 'null');

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('style');
  titleBar.mockClear();
  (window as unknown as { electronAPI?: unknown }).electronAPI = { setTitleBarColors: titleBar };
});
afterEach(() => {
  vi.restoreAllMocks();
  delete (window as unknown as { electronAPI?: unknown }).electronAPI;
});

describe('the first state, from what is stored', () => {
  const defaults = { activeTheme: 'tarnwick', overrides: {}, customVars: tarnwick };
  test.each([
    ['nothing stored', null, defaults],
    ['an empty text', '', defaults],
    ['text that is not JSON', '{"activeTheme": "nord"', defaults],
    ['JSON null', 'null', defaults],
    ['a list', '["nord"]', defaults],
    ['a number', '7', defaults],
    ['fields of the wrong type', '{"activeTheme": 3, "overrides": ["x"], "customVars": "nord"}', defaults],
    ['an empty theme id', '{"activeTheme": ""}', defaults],
    ['a whole record', JSON.stringify({ activeTheme: 'custom', overrides: { '--radius-sm': '2px' }, customVars: { '--accent': '#f00' } }),
      { activeTheme: 'custom', overrides: { '--radius-sm': '2px' }, customVars: { '--accent': '#f00' } }],
    // Plain style names would restyle the root element itself (display: none leaves a blank page).
    ['names that are no theme variables', JSON.stringify({ activeTheme: 'nord', overrides: { display: 'none', '--accent': 1, '--danger': '#f00' } }),
      { activeTheme: 'nord', overrides: { '--danger': '#f00' }, customVars: tarnwick }],
    ['an id the catalogue lacks', '{"activeTheme": "dracula"}', { ...defaults, activeTheme: 'dracula' }],
  ])('%s', (_, text, expected) => {
    if (text !== null) localStorage.setItem(themeStorageKey, text);
    const store = createThemeStore();
    expect(store.getState()).toMatchObject(expected);
    store.getState().initialize();
    expect(Object.keys(rootVars()).length).toBeGreaterThan(0);
    expect(document.documentElement.style.display).toBe('');
  });

  test('nothing stored: initialize sets the 25 default values and the default title-bar colours, and stores nothing', () => {
    createThemeStore().getState().initialize();
    expect(rootVars()).toEqual(tarnwick);
    expect(Object.keys(rootVars())).toEqual(themeVariableNames);
    expect(titleBar).toHaveBeenCalledWith('#111111', '#666666');
    expect(localStorage.getItem(themeStorageKey)).toBeNull();
  });

  test('an unknown stored id shows the default theme and is written back unchanged', () => {
    localStorage.setItem(themeStorageKey, '{"activeTheme":"dracula","overrides":{"--radius-sm":"2px"}}');
    const store = createThemeStore();
    store.getState().initialize();
    expect(rootVars()).toEqual({ ...tarnwick, '--radius-sm': '2px' });
    store.getState().setOverride('--radius-md', '4px');
    expect(stored().activeTheme).toBe('dracula');
  });
});

describe('choosing a theme', () => {
  test.each(Object.keys(themeCatalogue))('%s: all 25 values on the root, its title-bar colours, the choice stored', (id) => {
    const store = createThemeStore();
    store.getState().setOverride('--font-sans', 'Georgia, serif');
    store.getState().setTheme(id);
    const vars = themeCatalogue[id].vars;
    expect(rootVars()).toEqual({ ...vars, '--font-sans': 'Georgia, serif' });
    expect(titleBar).toHaveBeenLastCalledWith(vars['--bg-secondary'], vars['--text-tertiary']);
    expect(localStorage.getItem(themeStorageKey)).toBe(JSON.stringify({
      activeTheme: id, overrides: { '--font-sans': 'Georgia, serif' }, customVars: tarnwick,
    }));
  });

  test('solarized-light passes its own title-bar colours', () => {
    createThemeStore().getState().setTheme('solarized-light');
    expect(titleBar).toHaveBeenLastCalledWith('#eee8d5', '#657b83');
  });

  test('an id that is neither custom nor in the catalogue changes nothing but is still applied and stored', () => {
    const store = createThemeStore();
    store.getState().setTheme('nord');
    store.getState().setTheme('__proto__');
    expect(store.getState().activeTheme).toBe('nord');
    expect(stored().activeTheme).toBe('nord');
    expect(rootVars()['--bg-primary']).toBe('#2e3440');
  });

  test('the web build has no bridge to tell', () => {
    delete (window as unknown as { electronAPI?: unknown }).electronAPI;
    expect(() => createThemeStore().getState().setTheme('nord')).not.toThrow();
    expect(rootVars()['--bg-primary']).toBe('#2e3440');
  });
});

describe('overrides', () => {
  test('a font chosen under nord holds after rose-pine; clearing brings the Inter stack back', () => {
    const store = createThemeStore();
    store.getState().setTheme('nord');
    store.getState().setOverride('--font-sans', 'Georgia, serif');
    store.getState().setTheme('rose-pine');
    expect(rootVars()['--font-sans']).toBe('Georgia, serif');
    expect(rootVars()['--bg-primary']).toBe('#191724');
    store.getState().clearOverrides();
    expect(rootVars()['--font-sans']).toBe(tarnwick['--font-sans']);
    expect(stored().overrides).toEqual({});
  });

  test('an existing name keeps its place; every change publishes a new mapping', () => {
    const store = createThemeStore();
    store.getState().setOverride('--radius-sm', '12px');
    store.getState().setOverride('--radius-md', '20px');
    const before = store.getState().overrides;
    store.getState().setOverride('--radius-sm', '2px');
    expect(Object.entries(store.getState().overrides)).toEqual([['--radius-sm', '2px'], ['--radius-md', '20px']]);
    expect(before).toEqual({ '--radius-sm': '12px', '--radius-md': '20px' });
  });

  test('an override of a name the set lacks is laid on after the set', () => {
    const store = createThemeStore();
    store.getState().setOverride('--extra', '1px');
    expect(Object.keys(store.getState().getActiveVars())).toEqual([...themeVariableNames, '--extra']);
  });
});

describe('the custom set', () => {
  test('a custom colour under a catalogue theme switches to custom with the set as it was, one value changed', () => {
    const store = createThemeStore();
    store.getState().resetCustomToTheme('catppuccin');
    store.getState().setTheme('nord');
    store.getState().setCustomVar('--accent', '#ff0000');
    expect(store.getState().activeTheme).toBe('custom');
    expect(store.getState().customVars).toEqual({ ...themeCatalogue.catppuccin.vars, '--accent': '#ff0000' });
    expect(rootVars()['--bg-primary']).toBe('#1e1e2e');
    expect(rootVars()['--accent']).toBe('#ff0000');
    expect(stored()).toMatchObject({ activeTheme: 'custom', customVars: { '--accent': '#ff0000' } });
  });

  test('it outlives a switch to a catalogue theme', () => {
    const store = createThemeStore();
    store.getState().setCustomVar('--accent', '#00ff00');
    store.getState().setTheme('nord');
    store.getState().setTheme('custom');
    expect(rootVars()['--accent']).toBe('#00ff00');
  });

  test('a stored set that lacks a variable leaves that variable as the root had it', () => {
    const { '--danger': _, ...partial } = tarnwick;
    localStorage.setItem(themeStorageKey, JSON.stringify({ activeTheme: 'custom', overrides: {}, customVars: partial }));
    createThemeStore().getState().setTheme('nord');
    const store = createThemeStore();
    store.getState().setTheme('custom');
    expect(rootVars()['--danger']).toBe('#bf616a');
    expect(rootVars()['--bg-primary']).toBe('#0a0a0a');
  });

  test.each([
    ['no id: the default theme', undefined, tarnwick],
    ['an empty id: the default theme', '', tarnwick],
    ['a catalogue id', 'solarized-light', themeCatalogue['solarized-light'].vars],
  ])('resetCustomToTheme, %s: stored, the screen unchanged', (_, id, expected) => {
    const store = createThemeStore();
    store.getState().setCustomVar('--accent', '#123456');
    titleBar.mockClear();
    const shown = rootVars();
    store.getState().resetCustomToTheme(id);
    expect(store.getState().customVars).toEqual(expected);
    expect(store.getState().customVars).not.toBe(expected);
    expect(stored().customVars).toEqual(expected);
    expect(rootVars()).toEqual(shown);
    expect(titleBar).not.toHaveBeenCalled();
  });

  test('resetCustomToTheme with an id the catalogue lacks changes and stores nothing', () => {
    const store = createThemeStore();
    const before = store.getState();
    store.getState().resetCustomToTheme('dracula');
    expect(store.getState()).toBe(before);
    expect(localStorage.getItem(themeStorageKey)).toBeNull();
  });
});

describe('a refused write (quota, privacy mode)', () => {
  test('throws nothing, keeps the change applied for the page and reports to the console', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const store = createThemeStore();
    expect(() => store.getState().setTheme('solarized-light')).not.toThrow();
    expect(() => store.getState().setOverride('--radius-sm', '12px')).not.toThrow();
    expect(() => store.getState().resetCustomToTheme('nord')).not.toThrow();
    expect(store.getState().activeTheme).toBe('solarized-light');
    expect(rootVars()).toMatchObject({ '--bg-primary': '#fdf6e3', '--radius-sm': '12px' });
    expect(warn).toHaveBeenCalled();
  });

  test('storage that cannot even be read gives the defaults', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => { throw new DOMException('denied', 'SecurityError'); });
    expect(createThemeStore().getState()).toMatchObject({ activeTheme: 'tarnwick', overrides: {}, customVars: tarnwick });
  });
});
