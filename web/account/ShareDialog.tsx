// The sharing panel under the toolbar's Share button: invite by e-mail with a role, the owner,
// members and pending invitations, and one invite link per project. The service decides what each
// role may do; its refusals show as the dialog's error texts. Answers are applied only while the
// project they concern is still the open one.
import { forwardRef, useCallback, useEffect, useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import { createPortal } from 'react-dom';
import { useStore } from 'zustand';
import { authStore } from './authStore';
import { pathId, serviceClient, serviceEndpoint } from './serviceClient';
import { UserAvatar } from '../collab/UserAvatar';
import { documentStore } from '../document/store';
import './share.css';

export const roleLabels: Record<string, string> = {
  owner: 'Owner', edit: 'Can edit', comment: 'Can comment', view: 'Can view',
};
const choosable = ['edit', 'comment', 'view'];
export const copiedMs = 2000;

interface Person { name?: string; email: string; avatar_url?: string | null }
interface ShareMember extends Person { id: string; role: string }
interface PendingInvite { id: string; email: string; role: string }
interface InviteLink { id: string; token: string; role: string; use_count: number }
interface ShareList { owner?: Person; shares?: ShareMember[]; pendingInvites?: PendingInvite[] }

export const inviteUrl = (token: string) => `${serviceEndpoint}/invite/${token}`;

/** " 3 uses", " 1 use", or nothing for a link never used. */
export function useCountText(count: number): string {
  return count > 0 ? `${count} use${count === 1 ? '' : 's'}` : '';
}

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

function RoleSelect({ value, onChange, className }: { value: string; onChange(role: string): void; className?: string }) {
  return (
    <select className={className ?? 'share-role-select'} value={value} onChange={(e) => onChange(e.target.value)}>
      {choosable.map((r) => <option key={r} value={r}>{roleLabels[r]}</option>)}
    </select>
  );
}

interface Props {
  onClose(): void;
  anchorRef: { current: HTMLElement | null };
}

export const ShareDialog = forwardRef<HTMLDivElement, Props>(function ShareDialog({ onClose, anchorRef }, ref) {
  const cloudProjectId = useStore(documentStore, (s) => s.cloudProjectId);
  const generation = useStore(documentStore, (s) => s.projectGeneration);
  const isAuthenticated = useStore(authStore, (s) => s.isAuthenticated);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState('');
  const [owner, setOwner] = useState<Person | null>(null);
  const [members, setMembers] = useState<ShareMember[]>([]);
  const [pending, setPending] = useState<PendingInvite[]>([]);
  const [loading, setLoading] = useState(true);
  const [listError, setListError] = useState('');
  const [email, setEmail] = useState('');
  const [inviteRole, setInviteRole] = useState('edit');
  const [inviting, setInviting] = useState(false);
  const [inviteError, setInviteError] = useState('');
  const [link, setLink] = useState<InviteLink | null>(null);
  const [linkRole, setLinkRole] = useState('edit');
  const [linkBusy, setLinkBusy] = useState(false);
  const [copied, setCopied] = useState(false);
  const [copyError, setCopyError] = useState('');
  const [place, setPlace] = useState<{ top: number; right: number } | null>(null);
  const linkText = useRef<HTMLInputElement>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useLayoutEffect(() => {
    const box = anchorRef.current?.getBoundingClientRect();
    if (box && (box.width > 0 || box.height > 0)) {
      setPlace({ top: box.bottom + 8, right: Math.max(8, window.innerWidth - box.right) });
    } else {
      const bar = document.querySelector('.toolbar')?.getBoundingClientRect();
      setPlace({ top: bar ? bar.bottom + 8 : 56, right: 8 });
    }
  }, [anchorRef]);
  useEffect(() => () => { if (copiedTimer.current !== null) clearTimeout(copiedTimer.current); }, []);

  /** Whether the project this request was made for is still the open one. */
  const stillOpen = useCallback((id: string, gen: number) => {
    const s = documentStore.getState();
    return s.cloudProjectId === id && s.projectGeneration === gen;
  }, []);

  const loadList = useCallback(async (id: string, gen: number) => {
    setLoading(true);
    try {
      const list = await serviceClient.get<ShareList>(`/projects/${pathId(id)}/shares`);
      if (!stillOpen(id, gen)) return;
      setOwner(list?.owner ?? null);
      setMembers(list?.shares ?? []);
      setPending(list?.pendingInvites ?? []);
      setListError('');
    } catch (err) {
      if (stillOpen(id, gen)) setListError(errorText(err));
    } finally {
      if (stillOpen(id, gen)) setLoading(false);
    }
  }, [stillOpen]);

  useEffect(() => {
    if (!isAuthenticated || !cloudProjectId) return;
    const id = cloudProjectId;
    setLink(null);
    void loadList(id, generation);
    serviceClient.get<InviteLink | null>(`/projects/${pathId(id)}/invite-link`)
      .then((answer) => { if (stillOpen(id, generation)) setLink(answer && answer.token ? answer : null); })
      .catch(() => { if (stillOpen(id, generation)) setLink(null); });
  }, [cloudProjectId, generation, isAuthenticated, loadList, stillOpen]);

  /** A change of the shown lists: applied when its answer is for the open project, else dropped. */
  const change = async (request: (base: string) => Promise<unknown>, apply: () => void) => {
    if (!cloudProjectId) return;
    const [id, gen] = [cloudProjectId, generation];
    try {
      await request(`/projects/${pathId(id)}`);
      if (stillOpen(id, gen)) apply();
    } catch (err) {
      if (stillOpen(id, gen)) setListError(errorText(err));
    }
  };

  const invite = async (e: FormEvent) => {
    e.preventDefault();
    const address = email.trim();
    if (!address || !cloudProjectId) return;
    const [id, gen] = [cloudProjectId, generation];
    setInviting(true);
    setInviteError('');
    try {
      await serviceClient.post(`/projects/${pathId(id)}/shares`, { email: address, role: inviteRole });
      if (stillOpen(id, gen)) {
        setEmail('');
        await loadList(id, gen);
      }
    } catch (err) {
      if (stillOpen(id, gen)) setInviteError(errorText(err));
    } finally {
      setInviting(false);
    }
  };

  const createLink = async () => {
    if (!cloudProjectId) return;
    const [id, gen] = [cloudProjectId, generation];
    setLinkBusy(true);
    try {
      const answer = await serviceClient.post<InviteLink>(`/projects/${pathId(id)}/invite-link`, { role: linkRole });
      if (stillOpen(id, gen)) setLink(answer);
    } catch (err) {
      if (stillOpen(id, gen)) setListError(errorText(err));
    } finally {
      setLinkBusy(false);
    }
  };

  const revokeLink = async () => {
    if (!link) return;
    setLinkBusy(true);
    await change((base) => serviceClient.delete(`${base}/invite-link/${pathId(link.id)}`), () => setLink(null));
    setLinkBusy(false);
  };

  const copyLink = async () => {
    if (!link) return;
    setCopyError('');
    try {
      await navigator.clipboard.writeText(inviteUrl(link.token));
    } catch {
      // The link stays selected in its field for copying by hand.
      setCopied(false);
      setCopyError('Could not copy; the link is selected');
      linkText.current?.select();
      return;
    }
    setCopied(true);
    if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), copiedMs);
  };

  const saveFirst = async () => {
    setSaving(true);
    setSaveError('');
    const answer = await documentStore.getState().saveToCloud();
    if (!answer.success) setSaveError(answer.error || 'Could not save to cloud');
    setSaving(false);
  };

  let face;
  if (!isAuthenticated) {
    face = (
      <>
        <div className="share-title">Share Project</div>
        <div className="share-subtitle">Sign in to invite people to collaborate</div>
        <button className="share-primary-btn" onClick={() => { onClose(); authStore.getState().openAuthModal('login'); }}>Sign In</button>
      </>
    );
  } else if (!cloudProjectId) {
    face = (
      <>
        <div className="share-title">Share Project</div>
        <div className="share-subtitle">Save this project to the cloud first, then invite people to collaborate</div>
        {saveError && <div className="share-error">{saveError}</div>}
        <button className="share-primary-btn" disabled={saving} onClick={() => void saveFirst()}>
          {saving ? 'Saving...' : 'Save to Cloud'}
        </button>
      </>
    );
  } else {
    face = (
      <>
        <div className="share-title">Share Project</div>
        <div className="share-subtitle">Invite people to collaborate</div>
        <form className="share-invite-form" onSubmit={(e) => void invite(e)}>
          <input className="share-email-input" type="email" required placeholder="Email address" autoComplete="email"
            value={email} onChange={(e) => setEmail(e.target.value)} />
          <RoleSelect value={inviteRole} onChange={setInviteRole} />
          <button type="submit" className="share-invite-btn" disabled={inviting}>{inviting ? '...' : 'Invite'}</button>
        </form>
        {inviteError && <div className="share-error share-invite-error">{inviteError}</div>}
        <div className="share-access-list">
          {loading ? (
            <div className="share-note">Loading...</div>
          ) : listError ? (
            <div className="share-error share-list-error">{listError}</div>
          ) : (
            <>
              {owner && (
                <div className="share-member share-owner">
                  <UserAvatar name={owner.name} email={owner.email} src={owner.avatar_url} size={28} />
                  <div className="share-member-info">
                    <div className="share-member-name">{owner.name || owner.email}</div>
                    <div className="share-member-email">{owner.email}</div>
                  </div>
                  <span className="share-badge">Owner</span>
                </div>
              )}
              {members.map((m) => (
                <div key={m.id} className="share-member" data-email={m.email}>
                  <UserAvatar name={m.name} email={m.email} src={m.avatar_url} size={28} />
                  <div className="share-member-info">
                    <div className="share-member-name">{m.name || m.email}</div>
                    <div className="share-member-email">{m.email}</div>
                  </div>
                  <RoleSelect className="share-role-select share-member-role" value={m.role} onChange={(role) => void change(
                    (base) => serviceClient.patch(`${base}/shares/${pathId(m.id)}`, { role }),
                    () => setMembers((list) => list.map((x) => (x.id === m.id ? { ...x, role } : x))),
                  )} />
                  <button className="share-remove-btn" title="Remove" onClick={() => void change(
                    (base) => serviceClient.delete(`${base}/shares/${pathId(m.id)}`),
                    () => setMembers((list) => list.filter((x) => x.id !== m.id)),
                  )}>×</button>
                </div>
              ))}
              {pending.map((p) => (
                <div key={p.id} className="share-member share-pending" data-email={p.email}>
                  <UserAvatar email={p.email} size={28} />
                  <div className="share-member-info">
                    <div className="share-member-name">{p.email}</div>
                    <div className="share-member-email">{`Invited · ${roleLabels[p.role] ?? p.role}`}</div>
                  </div>
                  <span className="share-badge share-badge-pending">Pending</span>
                  <button className="share-remove-btn" title="Cancel invite" onClick={() => void change(
                    (base) => serviceClient.delete(`${base}/invites/${pathId(p.id)}`),
                    () => setPending((list) => list.filter((x) => x.id !== p.id)),
                  )}>×</button>
                </div>
              ))}
              {members.length === 0 && pending.length === 0 && <div className="share-note">No one else has access yet.</div>}
            </>
          )}
        </div>
        <div className="share-link-section">
          <div className="share-link-title">
            <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
              <path d="M10 13a5 5 0 0 0 7.54.54l3-3a5 5 0 0 0-7.07-7.07l-1.72 1.71" />
              <path d="M14 11a5 5 0 0 0-7.54-.54l-3 3a5 5 0 0 0 7.07 7.07l1.71-1.71" />
            </svg>
            Invite Link
          </div>
          {link ? (
            <>
              <div className="share-link-info">
                <span className="share-link-role">{roleLabels[link.role] ?? link.role}</span>
                {link.use_count > 0 && <span className="share-link-uses">{useCountText(link.use_count)}</span>}
              </div>
              <input ref={linkText} className="share-link-url" readOnly value={inviteUrl(link.token)} />
              <div className="share-link-actions">
                <button className="share-link-btn share-copy-btn" onClick={() => void copyLink()}>{copied ? 'Copied!' : 'Copy link'}</button>
                <button className="share-link-btn share-revoke-btn" disabled={linkBusy} onClick={() => void revokeLink()}>Revoke</button>
              </div>
              {copyError && <div className="share-error share-copy-error">{copyError}</div>}
            </>
          ) : (
            <div className="share-link-actions">
              <RoleSelect value={linkRole} onChange={setLinkRole} />
              <button className="share-link-btn share-create-link-btn" disabled={linkBusy} onClick={() => void createLink()}>
                {linkBusy ? '...' : 'Create link'}
              </button>
            </div>
          )}
        </div>
      </>
    );
  }

  return createPortal(
    <div ref={ref} className="share-dropdown"
      style={place ? { top: place.top, right: place.right } : { visibility: 'hidden' }}>
      {face}
    </div>,
    document.body,
  );
});
