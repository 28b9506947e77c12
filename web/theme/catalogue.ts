// The built-in interface themes and the interface fonts. A theme is one complete set of the 25 CSS
// custom properties that the style sheet reads; every theme lists them in the same order.

/** An ordered mapping of theme variable names ("--bg-primary") to CSS value texts. */
export type ThemeVars = Record<string, string>;

export interface ThemeEntry {
  name: string;
  description: string;
  vars: ThemeVars;
}

export interface FontChoice {
  label: string;
  value: string;
}

/** The interface fonts of the font picker; the first is every theme's `--font-sans`. */
export const fontChoices: readonly FontChoice[] = Object.freeze([
  { label: 'Inter (Default)', value: "'Inter Variable', 'Inter', -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif" },
  { label: 'System UI', value: "system-ui, -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif" },
  { label: 'SF Mono', value: "'SF Mono', 'Cascadia Code', 'Fira Code', 'JetBrains Mono', monospace" },
  { label: 'JetBrains Mono', value: "'JetBrains Mono', 'Fira Code', 'Cascadia Code', monospace" },
  { label: 'Georgia', value: "Georgia, 'Times New Roman', serif" },
  { label: 'Helvetica', value: "'Helvetica Neue', Helvetica, Arial, sans-serif" },
  { label: 'Fira Code', value: "'Fira Code', 'JetBrains Mono', 'Cascadia Code', monospace" },
  { label: 'IBM Plex Sans', value: "'IBM Plex Sans', 'Segoe UI', sans-serif" },
  { label: 'Space Grotesk', value: "'Space Grotesk', 'Inter', sans-serif" },
  { label: 'Roboto', value: "'Roboto', 'Segoe UI', sans-serif" },
].map((f) => Object.freeze(f)));

const interStack = fontChoices[0].value;

/** The variable names in the order every theme lists them. */
export const themeVariableNames: readonly string[] = Object.freeze([
  '--bg-primary', '--bg-secondary', '--bg-tertiary', '--bg-elevated', '--bg-hover',
  '--border-subtle', '--border-default', '--border-strong',
  '--text-primary', '--text-secondary', '--text-tertiary', '--text-muted',
  '--accent', '--accent-dim', '--accent-glow', '--danger', '--success', '--warning',
  '--node-shadow', '--node-shadow-selected', '--panel-blur', '--radius-sm', '--radius-md', '--radius-lg',
  '--font-sans',
]);

/** One theme's values in the order of `themeVariableNames`; the radii, blur and font are common to all. */
function theme(name: string, description: string, values: string[]): ThemeEntry {
  const all = [...values.slice(0, 20), 'blur(20px)', '6px', '10px', '16px', interStack];
  const vars: ThemeVars = {};
  themeVariableNames.forEach((key, i) => { vars[key] = all[i]; });
  return Object.freeze({ name, description, vars: Object.freeze(vars) });
}

export const defaultThemeId = 'tarnwick';

/** The id of the user's own set, which is not an entry of the catalogue. */
export const customThemeId = 'custom';

/** The catalogue, in the order of the theme cards and of the "Start from" list. */
export const themeCatalogue: Readonly<Record<string, ThemeEntry>> = Object.freeze({
  tarnwick: theme('Tarnwick', 'Default dark minimalist', [
    '#0a0a0a', '#111111', '#1a1a1a', '#161616', '#1e1e1e', '#1e1e1e', '#2a2a2a', '#3a3a3a',
    '#ffffff', '#999999', '#666666', '#444444',
    '#ffffff', 'rgba(255, 255, 255, 0.08)', 'rgba(255, 255, 255, 0.15)', '#ff4444', '#44ff88', '#ffaa22',
    '0 2px 20px rgba(0, 0, 0, 0.5)', '0 0 0 2px #ffffff, 0 4px 30px rgba(255, 255, 255, 0.1)',
  ]),
  nord: theme('Nord', 'Arctic blue-tinted dark', [
    '#2e3440', '#3b4252', '#434c5e', '#3b4252', '#434c5e', '#434c5e', '#4c566a', '#d8dee9',
    '#eceff4', '#d8dee9', '#81a1c1', '#4c566a',
    '#88c0d0', 'rgba(136, 192, 208, 0.12)', 'rgba(136, 192, 208, 0.2)', '#bf616a', '#a3be8c', '#ebcb8b',
    '0 2px 20px rgba(0, 0, 0, 0.4)', '0 0 0 2px #88c0d0, 0 4px 30px rgba(136, 192, 208, 0.15)',
  ]),
  catppuccin: theme('Catppuccin Mocha', 'Warm pastel dark', [
    '#1e1e2e', '#181825', '#313244', '#24243b', '#313244', '#313244', '#45475a', '#585b70',
    '#cdd6f4', '#bac2de', '#a6adc8', '#585b70',
    '#cba6f7', 'rgba(203, 166, 247, 0.12)', 'rgba(203, 166, 247, 0.2)', '#f38ba8', '#a6e3a1', '#f9e2af',
    '0 2px 20px rgba(0, 0, 0, 0.4)', '0 0 0 2px #cba6f7, 0 4px 30px rgba(203, 166, 247, 0.15)',
  ]),
  'rose-pine': theme('Rose Pine', 'Muted rose dark', [
    '#191724', '#1f1d2e', '#26233a', '#1f1d2e', '#26233a', '#26233a', '#403d52', '#524f67',
    '#e0def4', '#c4a7e7', '#908caa', '#524f67',
    '#ebbcba', 'rgba(235, 188, 186, 0.12)', 'rgba(235, 188, 186, 0.2)', '#eb6f92', '#9ccfd8', '#f6c177',
    '0 2px 20px rgba(0, 0, 0, 0.4)', '0 0 0 2px #ebbcba, 0 4px 30px rgba(235, 188, 186, 0.15)',
  ]),
  'solarized-light': theme('Solarized Light', 'Warm cream light theme', [
    '#fdf6e3', '#eee8d5', '#e8e1cc', '#f5efdc', '#e8e1cc', '#e0d9c4', '#d3cbb7', '#93a1a1',
    '#073642', '#586e75', '#657b83', '#93a1a1',
    '#268bd2', 'rgba(38, 139, 210, 0.1)', 'rgba(38, 139, 210, 0.18)', '#dc322f', '#859900', '#b58900',
    '0 2px 16px rgba(0, 0, 0, 0.08)', '0 0 0 2px #268bd2, 0 4px 20px rgba(38, 139, 210, 0.12)',
  ]),
});
