// What the settings dialog offers: its tabs, the colour rows of the custom theme editor, the corner-radius
// presets, and the two value functions that turn a stored colour text into a colour input's value.

export interface SettingsTab {
  id: string;
  label: string;
  disabled: boolean;
}

export const settingsTabs: readonly SettingsTab[] = [
  { id: 'appearance', label: 'Appearance', disabled: false },
  { id: 'general', label: 'General', disabled: true },
  { id: 'shortcuts', label: 'Shortcuts', disabled: true },
  { id: 'about', label: 'About', disabled: true },
];

export interface ColorGroup {
  label: string;
  items: { key: string; label: string }[];
}

/** The sixteen editable colours; the other theme variables keep the values the custom set was copied from. */
export const customColorGroups: readonly ColorGroup[] = [
  { label: 'Backgrounds', items: [
    { key: '--bg-primary', label: 'Primary' }, { key: '--bg-secondary', label: 'Secondary' },
    { key: '--bg-tertiary', label: 'Tertiary' }, { key: '--bg-elevated', label: 'Elevated' },
    { key: '--bg-hover', label: 'Hover' },
  ] },
  { label: 'Text', items: [
    { key: '--text-primary', label: 'Primary' }, { key: '--text-secondary', label: 'Secondary' },
    { key: '--text-tertiary', label: 'Tertiary' }, { key: '--text-muted', label: 'Muted' },
  ] },
  { label: 'Borders', items: [
    { key: '--border-subtle', label: 'Subtle' }, { key: '--border-default', label: 'Default' },
    { key: '--border-strong', label: 'Strong' },
  ] },
  { label: 'Accent', items: [{ key: '--accent', label: 'Accent' }] },
  { label: 'Status', items: [
    { key: '--danger', label: 'Danger' }, { key: '--success', label: 'Success' }, { key: '--warning', label: 'Warning' },
  ] },
];

export interface RadiusPreset {
  label: string;
  sm: string;
  md: string;
  lg: string;
}

export const radiusPresets: readonly RadiusPreset[] = [
  { label: 'Sharp', sm: '2px', md: '4px', lg: '6px' },
  { label: 'Rounded', sm: '6px', md: '10px', lg: '16px' },
  { label: 'Pill', sm: '12px', md: '20px', lg: '28px' },
];

export const fontPreviewText = 'The quick brown fox jumps over the lazy dog';

/** A value the colour rows can show: a text beginning with "#" or "rgb". */
export function isColorValue(value: string | null | undefined): boolean {
  return typeof value === 'string' && (value.startsWith('#') || value.startsWith('rgb'));
}

/** The value for a native colour input: "#abc" doubled to "#aabbcc", other "#" forms cut to seven characters, else black. */
export function toHexColor(value: string | null | undefined): string {
  if (typeof value !== 'string' || !value.startsWith('#')) return '#000000';
  if (value.length === 4) return '#' + [...value.slice(1)].map((d) => d + d).join('');
  return value.slice(0, 7);
}
