// The account control at the right end of the toolbar: Sign In for a signed-out user (online only),
// or the user's avatar with a drop-down that shows the account and offers Sign Out.
import { useCallback, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useStore } from 'zustand';
import { viewStore } from '../canvas/viewStore';
import { UserAvatar } from '../collab/UserAvatar';
import { useOutsidePress } from '../theme/useOutsidePress';
import { authStore } from './authStore';
import './account.css';

const PersonIcon = () => (
  <svg width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.4}
    strokeLinecap="round" aria-hidden="true">
    <circle cx="8" cy="5.5" r="2.8" /><path d="M2.5 14.5c.6-3 2.8-4.6 5.5-4.6s4.9 1.6 5.5 4.6" />
  </svg>
);

export function AccountMenu() {
  const user = useStore(authStore, (s) => s.user);
  const isAuthenticated = useStore(authStore, (s) => s.isAuthenticated);
  const isLoading = useStore(authStore, (s) => s.isLoading);
  const isOnline = useStore(viewStore, (s) => s.isOnline);
  const [open, setOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useOutsidePress(open, [buttonRef, menuRef], close);

  if (isLoading) return null;
  if (!isAuthenticated || !user) {
    if (!isOnline) return null;
    return (
      <button className="toolbar-btn account-signin-btn" title="Sign In"
        onClick={() => authStore.getState().openAuthModal('login')}><PersonIcon /></button>
    );
  }
  return (
    <>
      <button ref={buttonRef} className={'account-avatar-btn' + (open ? ' active' : '')}
        title={user.name || user.email} onClick={() => setOpen((o) => !o)}>
        <UserAvatar name={user.name} email={user.email} src={user.avatarUrl} size={28} />
      </button>
      {open && createPortal(
        <div ref={menuRef} className="account-dropdown">
          <div className="account-dropdown-name">{user.name || 'User'}</div>
          <div className="account-dropdown-email">{user.email}</div>
          <span className="account-plan-badge">{user.plan || 'Free'}</span>
          <div className="account-dropdown-divider" />
          <button className="account-dropdown-item danger" onClick={() => {
            setOpen(false);
            void authStore.getState().logout();
          }}>Sign Out</button>
        </div>,
        document.body,
      )}
    </>
  );
}
