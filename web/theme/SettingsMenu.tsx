import { forwardRef, useLayoutEffect, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { AboutIcon, AppearanceIcon, GeneralIcon, ShortcutsIcon, SignInIcon } from './settingsIcons';

export interface SettingsMenuProps {
  /** The toolbar's settings button; hidden (no size) when the menu is opened from the overflow menu. */
  anchor: HTMLElement | null;
  isAuthenticated: boolean;
  isOnline: boolean;
  openSettingsPanel(tab?: string): void;
  toggleSettings(): void;
  openAuthModal(tab?: string): void;
}

const menuGap = 8;
const toolbarHeight = 48;

/** Where the menu sits: under its button, or under the toolbar at the right edge when the button is hidden. */
export function settingsMenuPlace(anchor: HTMLElement | null): { top: number; right: number } {
  const rect = anchor?.getBoundingClientRect();
  if (!rect || (rect.width === 0 && rect.height === 0)) {
    const bar = document.querySelector('.toolbar');
    return { top: (bar ? bar.getBoundingClientRect().bottom : toolbarHeight) + menuGap, right: menuGap };
  }
  return { top: rect.bottom + menuGap, right: Math.max(menuGap, window.innerWidth - rect.right) };
}

/** The settings dropdown, rendered into the document body; placed once when it opens. */
export const SettingsMenu = forwardRef<HTMLDivElement, SettingsMenuProps>(function SettingsMenu(props, ref) {
  const [place, setPlace] = useState<{ top: number; right: number } | null>(null);
  // Measured before the first paint, so the menu never shows at its provisional corner.
  useLayoutEffect(() => setPlace(settingsMenuPlace(props.anchor)), []); // eslint-disable-line react-hooks/exhaustive-deps

  const style: CSSProperties = place
    ? { position: 'fixed', top: place.top, right: place.right, zIndex: 10000 }
    : { position: 'fixed', top: 0, right: 0, zIndex: 10000, visibility: 'hidden' };
  const soon = (label: string, icon: JSX.Element) => (
    <div className="settings-menu-item coming-soon">{icon}<span>{label}</span></div>
  );
  return createPortal(
    <div className="settings-menu" ref={ref} style={style}>
      <div className="settings-menu-title">Settings</div>
      <div className="settings-menu-divider" />
      {soon('General', <GeneralIcon />)}
      <button className="settings-menu-item" onClick={() => props.openSettingsPanel('appearance')}>
        <AppearanceIcon /><span>Appearance</span>
      </button>
      {soon('Shortcuts', <ShortcutsIcon />)}
      {soon('About', <AboutIcon />)}
      {!props.isAuthenticated && props.isOnline && (
        <>
          <div className="settings-menu-divider" />
          <button className="settings-menu-item" onClick={() => { props.toggleSettings(); props.openAuthModal('login'); }}>
            <SignInIcon /><span>Sign In</span>
          </button>
        </>
      )}
    </div>,
    document.body,
  );
});
