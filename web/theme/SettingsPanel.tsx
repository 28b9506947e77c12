// The settings dialog: tabs, and on the Appearance tab the theme cards, the custom theme editor and the
// font. Every change goes straight to the theme store, which applies and stores it.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { viewStore } from '../canvas/viewStore';
import { customThemeId, defaultThemeId, type ThemeEntry } from './catalogue';
import { FontPicker } from './FontPicker';
import { CheckIcon, CloseIcon } from './settingsIcons';
import {
  customColorGroups, fontPreviewText, isColorValue, radiusPresets, settingsTabs, toHexColor,
} from './settingsModel';
import { themeStore } from './themeStore';

/** A miniature of one theme, drawn only from that theme's own values. */
export function ThemeCard({ id, theme, active, onSelect }: {
  id: string; theme: ThemeEntry; active: boolean; onSelect(id: string): void;
}) {
  const v = theme.vars;
  const node = { background: v['--bg-tertiary'], border: `1px solid ${v['--border-default']}` };
  return (
    <button className={'theme-card' + (active ? ' active' : '')} data-theme={id} onClick={() => onSelect(id)}>
      <div className="theme-card-preview" style={{ background: v['--bg-primary'] }}>
        <div className="theme-card-sidebar"
          style={{ background: v['--bg-secondary'], borderRight: `1px solid ${v['--border-default']}` }}>
          {[0, 1, 2].map((i) => <span key={i} className="theme-card-dot" style={{ background: v['--text-muted'] }} />)}
        </div>
        <div className="theme-card-content">
          <div className="theme-card-node-main" style={node}>
            <span className="theme-card-node-text" style={{ background: v['--text-primary'] }} />
          </div>
          <div className="theme-card-branches">
            <div className="theme-card-node-child" style={node}>
              <span className="theme-card-node-text-sm" style={{ background: v['--text-secondary'] }} />
            </div>
            <div className="theme-card-node-child" style={node}>
              <span className="theme-card-node-text-sm" style={{ background: v['--accent'] }} />
            </div>
          </div>
        </div>
      </div>
      <div className="theme-card-info">
        <div className="theme-card-name">{theme.name}</div>
        <div className="theme-card-desc">{theme.description}</div>
      </div>
      {active && <span className="theme-card-check"><CheckIcon /></span>}
    </button>
  );
}

/** One editable colour of the custom theme; nothing for a value that is no colour. */
export function ThemeColorRow({ varKey, label, value, onChange }: {
  varKey: string; label: string; value: string | undefined; onChange(key: string, value: string): void;
}) {
  if (!isColorValue(value)) return null;
  const hex = toHexColor(value);
  return (
    <div className="theme-color-row" data-var={varKey}>
      <span className="theme-color-swatch" style={{ background: value }}>
        {/* React's onChange is the input event: it fires continuously while the system picker is dragged. */}
        <input type="color" className="color-input-native" value={hex} onChange={(e) => onChange(varKey, e.target.value)} />
      </span>
      <span className="theme-color-label">{label}</span>
      <span className="theme-color-hex">{hex}</span>
    </div>
  );
}

export function SettingsPanel() {
  const { open, tab, close, setTab } = useStore(viewStore, useShallow((s) => ({
    open: s.showSettingsPanel, tab: s.settingsTab, close: s.closeSettingsPanel, setTab: s.setSettingsTab,
  })));
  const theme = useStore(themeStore);
  // Dialog state that outlives closing the dialog: it stays while the main view is mounted.
  const [baseTheme, setBaseTheme] = useState(defaultThemeId);
  const [editorOpen, setEditorOpen] = useState(false);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => { if (e.key === 'Escape') close(); };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, close]);

  if (!open) return null;

  const active = theme.getActiveVars();
  const currentFont = active['--font-sans'] || theme.fontOptions[0].value;
  const currentRadius = active['--radius-sm'] || '6px';
  const setFont = (value: string) => theme.setOverride('--font-sans', value);
  const showEditor = theme.activeTheme === customThemeId || editorOpen;

  const chooseTheme = (id: string) => { theme.setTheme(id); setEditorOpen(false); };
  const createCustom = () => {
    theme.resetCustomToTheme(baseTheme);
    theme.setTheme(customThemeId);
    setEditorOpen(true);
  };
  const resetToBase = () => {
    theme.resetCustomToTheme(baseTheme);
    theme.clearOverrides();
    theme.setTheme(customThemeId);
  };

  return (
    <div className="settings-overlay" onMouseDown={(e) => { if (e.target === e.currentTarget) close(); }}>
      <div className="settings-panel" role="dialog" aria-label="Settings">
        <div className="settings-panel-header">
          <div className="settings-panel-title">Settings</div>
          <button className="settings-panel-close" title="Close" onClick={close}><CloseIcon /></button>
        </div>
        <div className="settings-panel-tabs">
          {settingsTabs.map((t) => (
            <button key={t.id} disabled={t.disabled}
              className={'settings-tab' + (t.id === tab ? ' active' : '') + (t.disabled ? ' disabled' : '')}
              onClick={() => { if (!t.disabled) setTab(t.id); }}>
              {t.label}
              {t.disabled && <span className="settings-tab-soon">Soon</span>}
            </button>
          ))}
        </div>
        <div className="settings-panel-body">
          {tab === 'appearance' && (
            <div className="settings-section">
              <div className="settings-section-label">Themes</div>
              <div className="theme-grid">
                {Object.entries(theme.themes).map(([id, entry]) => (
                  <ThemeCard key={id} id={id} theme={entry} active={theme.activeTheme === id} onSelect={chooseTheme} />
                ))}
              </div>

              <div className="settings-divider" />
              <div className="settings-section-label">Custom Theme</div>
              {!showEditor ? (
                <div className="custom-theme-start">
                  <div className="custom-theme-start-row">
                    <span className="custom-theme-start-label">Start from</span>
                    <select className="custom-theme-select" value={baseTheme} onChange={(e) => setBaseTheme(e.target.value)}>
                      {Object.entries(theme.themes).map(([id, entry]) => <option key={id} value={id}>{entry.name}</option>)}
                    </select>
                  </div>
                  <button className="custom-theme-btn" onClick={createCustom}>Create Custom Theme</button>
                </div>
              ) : (
                <div className="custom-theme-editor">
                  {customColorGroups.map((g) => (
                    <div key={g.label} className="custom-color-group">
                      <div className="custom-color-group-label">{g.label}</div>
                      <div className="custom-color-swatches">
                        {g.items.map((item) => (
                          <ThemeColorRow key={item.key} varKey={item.key} label={item.label}
                            value={theme.customVars[item.key]} onChange={theme.setCustomVar} />
                        ))}
                      </div>
                    </div>
                  ))}
                  <div className="custom-color-group">
                    <div className="custom-color-group-label">Font Family</div>
                    <FontPicker value={currentFont} options={theme.fontOptions} onChange={setFont} />
                  </div>
                  <div className="custom-color-group">
                    <div className="custom-color-group-label">Border Radius</div>
                    <div className="radius-options">
                      {radiusPresets.map((p) => (
                        <button key={p.label} className={'radius-option' + (currentRadius === p.sm ? ' active' : '')}
                          onClick={() => {
                            theme.setOverride('--radius-sm', p.sm);
                            theme.setOverride('--radius-md', p.md);
                            theme.setOverride('--radius-lg', p.lg);
                          }}>
                          <span className="radius-preview" style={{ borderRadius: p.md }} />
                          {p.label}
                        </button>
                      ))}
                    </div>
                  </div>
                  <div className="custom-theme-actions">
                    <button className="custom-theme-reset" onClick={resetToBase}>Reset to Base</button>
                  </div>
                </div>
              )}

              <div className="settings-divider" />
              <div className="settings-section-label">Font</div>
              <div className="font-preview-area">
                <FontPicker value={currentFont} options={theme.fontOptions} onChange={setFont} />
                <div className="font-preview" style={{ fontFamily: currentFont }}>{fontPreviewText}</div>
              </div>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
