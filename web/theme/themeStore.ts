// The interface theme the user chose: a catalogue theme or the user's own set, with overrides (font,
// corner radii) laid over it. The store writes the set in effect onto the document root, passes the
// title-bar colours to the desktop bridge and keeps the choice in local storage under "tarnwick-theme".
// Storage failures never reach the caller: a record that cannot be read or has the wrong shape counts
// as absent, and a write that fails leaves the change applied for the life of the page.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { BridgeWindow } from '../bridge/types';
import {
  customThemeId, defaultThemeId, fontChoices, themeCatalogue, type FontChoice, type ThemeEntry, type ThemeVars,
} from './catalogue';

export const themeStorageKey = 'tarnwick-theme';

/** The stored record, rewritten whole on every save. */
export interface ThemeSettings {
  activeTheme: string;
  overrides: ThemeVars;
  customVars: ThemeVars;
}

export interface ThemeState extends ThemeSettings {
  themes: Readonly<Record<string, ThemeEntry>>;
  fontOptions: readonly FontChoice[];
  initialize(): void;
  setTheme(id: string): void;
  setOverride(name: string, value: string): void;
  clearOverrides(): void;
  setCustomVar(name: string, value: string): void;
  resetCustomToTheme(id?: string): void;
  getActiveVars(): ThemeVars;
}

const isCatalogueId = (id: unknown): id is string =>
  typeof id === 'string' && Object.prototype.hasOwnProperty.call(themeCatalogue, id);

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null; // Some privacy modes refuse even the look-up.
  }
}

/** The stored record as far as it is an object; null when absent, empty, unreadable or not an object. */
export function loadThemeSettings(): Partial<Record<keyof ThemeSettings, unknown>> | null {
  try {
    const text = storage()?.getItem(themeStorageKey);
    if (!text) return null;
    const parsed: unknown = JSON.parse(text);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/**
 * A stored mapping of theme variables, or null when the value is no mapping. Only custom properties
 * with text values are kept: any other name would set an ordinary style of the root element.
 */
function storedVars(value: unknown): ThemeVars | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const vars: ThemeVars = {};
  for (const [name, v] of Object.entries(value)) {
    if (name.startsWith('--') && typeof v === 'string') vars[name] = v;
  }
  return vars;
}

/** Writes the choice of the given state; a refused write (quota, privacy mode) is only reported to the console. */
export function saveThemeSettings(state: ThemeSettings): void {
  const record: ThemeSettings = {
    activeTheme: state.activeTheme, overrides: state.overrides, customVars: state.customVars,
  };
  try {
    storage()?.setItem(themeStorageKey, JSON.stringify(record));
  } catch (e) {
    console.warn('Theme settings could not be stored:', e);
  }
}

/** The set in effect: the active set (the default theme when the id names none), then the overrides. */
export function resolveThemeVars(state: Pick<ThemeSettings, 'activeTheme' | 'overrides' | 'customVars'>): ThemeVars {
  const base = state.activeTheme === customThemeId
    ? state.customVars
    : (isCatalogueId(state.activeTheme) ? themeCatalogue[state.activeTheme] : themeCatalogue[defaultThemeId]).vars;
  return { ...base, ...state.overrides };
}

/** Puts the set on the document root (adding, never removing) and tells the desktop bridge the title-bar colours. */
export function applyThemeVars(vars: ThemeVars): void {
  if (typeof document !== 'undefined') {
    const style = document.documentElement.style;
    for (const [name, value] of Object.entries(vars)) style.setProperty(name, value);
  }
  const bridge = typeof window === 'undefined' ? undefined : (window as unknown as BridgeWindow).electronAPI;
  if (bridge && typeof bridge.setTitleBarColors === 'function') {
    bridge.setTitleBarColors(vars['--bg-secondary'] || '#111111', vars['--text-tertiary'] || '#666666');
  }
}

/** A store whose first state is built from the stored record as it is now. */
export function createThemeStore(): StoreApi<ThemeState> {
  const stored = loadThemeSettings();
  const activeTheme = typeof stored?.activeTheme === 'string' && stored.activeTheme !== ''
    ? stored.activeTheme : defaultThemeId;

  return createStore<ThemeState>()((set, get) => {
    const applyAndSave = () => {
      applyThemeVars(resolveThemeVars(get()));
      saveThemeSettings(get());
    };
    return {
      themes: themeCatalogue,
      fontOptions: fontChoices,
      activeTheme,
      overrides: storedVars(stored?.overrides) ?? {},
      customVars: storedVars(stored?.customVars) ?? { ...themeCatalogue[defaultThemeId].vars },

      initialize() {
        applyThemeVars(resolveThemeVars(get()));
      },
      setTheme(id) {
        // An unknown id keeps the state as it is; it is still applied and stored.
        if (id === customThemeId || isCatalogueId(id)) set({ activeTheme: id });
        applyAndSave();
      },
      setOverride(name, value) {
        set({ overrides: { ...get().overrides, [name]: value } });
        applyAndSave();
      },
      clearOverrides() {
        set({ overrides: {} });
        applyAndSave();
      },
      setCustomVar(name, value) {
        set({ customVars: { ...get().customVars, [name]: value }, activeTheme: customThemeId });
        applyAndSave();
      },
      resetCustomToTheme(id) {
        const from = id || defaultThemeId;
        if (!isCatalogueId(from)) return;
        // The screen keeps what it shows until the custom set is chosen.
        set({ customVars: { ...themeCatalogue[from].vars } });
        saveThemeSettings(get());
      },
      getActiveVars() {
        return resolveThemeVars(get());
      },
    };
  });
}

/** The page's theme store, built when this module is first loaded, before any component mounts. */
export const themeStore: StoreApi<ThemeState> = createThemeStore();
