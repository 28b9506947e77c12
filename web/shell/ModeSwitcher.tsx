import type { ReactNode } from 'react';
import { useStore } from 'zustand';
import { viewStore, type AppMode } from '../canvas/viewStore';
import { BrainstormModeIcon, MindfulModeIcon, MindMapModeIcon } from '../theme/icons';

export interface AppModeEntry {
  key: AppMode;
  label: string;
  icon: () => ReactNode;
  needsOnline: boolean;
}

/** The working modes, in the switcher's order. */
export const appModes: AppModeEntry[] = [
  { key: 'mindmap', label: 'Mind Map', icon: MindMapModeIcon, needsOnline: false },
  { key: 'mindful', label: 'Mindful', icon: MindfulModeIcon, needsOnline: false },
  { key: 'brainstorm', label: 'Brainstorm', icon: BrainstormModeIcon, needsOnline: true },
];

export function ModeSwitcher() {
  const appMode = useStore(viewStore, (s) => s.appMode);
  const isOnline = useStore(viewStore, (s) => s.isOnline);
  const setAppMode = useStore(viewStore, (s) => s.setAppMode);
  return (
    <div className="mode-switcher">
      {appModes.map((m) => {
        // Going offline does not leave a mode that needs the network; its button just becomes unavailable.
        const unavailable = m.needsOnline && !isOnline;
        const cls = ['mode-btn', m.key === appMode && 'active', unavailable && 'disabled'].filter(Boolean).join(' ');
        return (
          <button key={m.key} className={cls} disabled={unavailable}
            title={unavailable ? `${m.label} (requires internet)` : m.label}
            onClick={() => { if (!unavailable) setAppMode(m.key); }}>
            <m.icon />
            <span className="mode-label">{m.label}</span>
          </button>
        );
      })}
    </div>
  );
}
