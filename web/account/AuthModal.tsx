// The sign-in dialog: Google, and e-mail sign-in or registration on two tabs. In the web build a
// signed-out visitor sees nothing else, and then it cannot be closed.
import { useEffect, useState, type FormEvent } from 'react';
import { createPortal } from 'react-dom';
import { useStore } from 'zustand';
import { isWebBuild } from '../bridge/flags';
import { authStore } from './authStore';
import './account.css';

type Tab = 'login' | 'register';

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : '';
}

const SunIcon = () => (
  <svg width={28} height={28} viewBox="0 0 28 28" fill="none" stroke="currentColor" strokeWidth={1.8}
    strokeLinecap="round" aria-hidden="true">
    <circle cx="14" cy="14" r="5" />
    {[0, 45, 90, 135, 180, 225, 270, 315].map((a) => (
      <line key={a} x1="14" y1="3" x2="14" y2="6.5" transform={`rotate(${a} 14 14)`} />
    ))}
  </svg>
);

const GoogleMark = () => (
  <svg width={18} height={18} viewBox="0 0 48 48" aria-hidden="true">
    <path fill="#EA4335" d="M24 9.5c3.5 0 6.6 1.2 9.1 3.6l6.8-6.8C35.8 2.4 30.3 0 24 0 14.6 0 6.6 5.4 2.7 13.3l7.9 6.1C12.5 13.6 17.8 9.5 24 9.5z" />
    <path fill="#4285F4" d="M46.1 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.4c-.5 2.9-2.2 5.3-4.6 6.9l7.4 5.7c4.3-4 6.9-9.9 6.9-17.1z" />
    <path fill="#FBBC05" d="M10.6 28.6c-.5-1.4-.8-2.9-.8-4.6s.3-3.2.8-4.6l-7.9-6.1C1 16.6 0 20.2 0 24s1 7.4 2.7 10.7l7.9-6.1z" />
    <path fill="#34A853" d="M24 48c6.5 0 11.9-2.1 15.9-5.8l-7.4-5.7c-2.1 1.4-4.8 2.3-8.5 2.3-6.2 0-11.5-4.1-13.4-9.8l-7.9 6.1C6.6 42.6 14.6 48 24 48z" />
  </svg>
);

export function AuthModal() {
  const showAuthModal = useStore(authStore, (s) => s.showAuthModal);
  const isAuthenticated = useStore(authStore, (s) => s.isAuthenticated);
  const [tab, setTab] = useState<Tab>('login');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [name, setName] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const mandatory = isWebBuild && !isAuthenticated;
  const visible = showAuthModal || mandatory;

  // Every opening starts with empty fields; the tab stays.
  useEffect(() => {
    if (!showAuthModal) return;
    setEmail('');
    setPassword('');
    setName('');
    setError('');
  }, [showAuthModal]);

  if (!visible) return null;

  const close = () => {
    if (!mandatory) authStore.getState().closeAuthModal();
  };

  const chooseTab = (next: Tab) => {
    setTab(next);
    setError('');
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError('');
    setBusy(true);
    try {
      const auth = authStore.getState();
      if (tab === 'login') await auth.login(email, password);
      else await auth.register(email, password, name);
    } catch (err) {
      setError(messageOf(err) || 'Something went wrong');
    } finally {
      setBusy(false);
    }
  };

  const google = async () => {
    setError('');
    setBusy(true);
    try {
      await authStore.getState().loginWithGoogle();
    } catch (err) {
      setError(messageOf(err) || 'Google sign-in failed');
    } finally {
      setBusy(false);
    }
  };

  return createPortal(
    <div className="auth-modal-backdrop" onClick={(e) => { if (e.target === e.currentTarget) close(); }}>
      <div className="auth-modal" role="dialog" aria-modal="true" aria-label="Sign in"
        onKeyDown={(e) => { if (e.key === 'Escape') close(); }}>
        {!mandatory && (
          <button type="button" className="auth-modal-close" title="Close" onClick={close}>
            <svg width={14} height={14} viewBox="0 0 14 14" stroke="currentColor" strokeWidth={1.6}
              strokeLinecap="round" aria-hidden="true"><path d="M3 3l8 8M11 3l-8 8" /></svg>
          </button>
        )}
        <div className="auth-modal-header">
          <SunIcon />
          <h2 className="auth-modal-title">Tarnwick</h2>
          <p className="auth-modal-subtitle">Sign in to sync and collaborate</p>
        </div>
        <button type="button" className="auth-google-btn" disabled={busy} onClick={() => void google()}>
          <GoogleMark />
          <span>Continue with Google</span>
        </button>
        <div className="auth-divider"><span>or</span></div>
        <div className="auth-tabs" role="tablist">
          <button type="button" role="tab" className={'auth-tab' + (tab === 'login' ? ' active' : '')}
            aria-selected={tab === 'login'} onClick={() => chooseTab('login')}>Sign In</button>
          <button type="button" role="tab" className={'auth-tab' + (tab === 'register' ? ' active' : '')}
            aria-selected={tab === 'register'} onClick={() => chooseTab('register')}>Register</button>
        </div>
        {error && <div className="auth-error" role="alert">{error}</div>}
        <form className="auth-form" onSubmit={(e) => void submit(e)}>
          {tab === 'register' && (
            <label className="auth-field">
              <span>Name</span>
              <input type="text" name="name" placeholder="Your name" maxLength={100} autoComplete="name"
                value={name} onChange={(e) => setName(e.target.value)} />
            </label>
          )}
          <label className="auth-field">
            <span>Email</span>
            <input type="email" name="email" placeholder="you@example.com" required autoComplete="email"
              value={email} onChange={(e) => setEmail(e.target.value)} />
          </label>
          <label className="auth-field">
            <span>Password</span>
            {tab === 'register'
              ? <input type="password" name="password" placeholder="Min 8 characters" required minLength={8}
                  autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
              : <input type="password" name="password" placeholder="Your password" required
                  autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />}
          </label>
          <button type="submit" className="auth-submit" disabled={busy}>
            {busy ? 'Please wait...' : tab === 'login' ? 'Sign In' : 'Create Account'}
          </button>
        </form>
      </div>
    </div>,
    document.body,
  );
}
