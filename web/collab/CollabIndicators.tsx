// What the user sees of live collaboration in the toolbar: the cloud indicator that tells the state of
// the connection, and the strip of the collaborators' avatars.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { documentStore } from '../document/store';
import { getCollabStatus, subscribeCollabStatus, type CollabStatus } from './connection';
import { presenceStore } from './presenceStore';
import { UserAvatar } from './UserAvatar';
import './collab.css';

const cloudPath = 'M17.5 19H9a7 7 0 1 1 6.71-9h1.79a4.5 4.5 0 1 1 0 9Z';

const looks: Record<CollabStatus['state'], { title: (s: CollabStatus) => string; color: string }> = {
  connected: { title: () => 'Synced to cloud', color: 'var(--success, #4ade80)' },
  connecting: { title: () => 'Connecting...', color: 'var(--text-tertiary)' },
  error: { title: (s) => 'Sync error: ' + (s.error ?? ''), color: 'var(--error, #f87171)' },
  disconnected: { title: () => 'Disconnected from cloud', color: 'var(--text-tertiary)' },
};

export function CloudSyncIndicator() {
  const cloudId = useStore(documentStore, (s) => s.cloudProjectId);
  const [status, setStatus] = useState<CollabStatus>(() => getCollabStatus());
  useEffect(() => subscribeCollabStatus(setStatus), []);
  if (!cloudId) return null;
  const look = looks[status.state];
  return (
    <span className={'cloud-indicator' + (status.state === 'connecting' ? ' saving' : '')} title={look.title(status)}>
      <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke={look.color} strokeWidth="2"
        strokeLinecap="round" strokeLinejoin="round">
        <path d={cloudPath} />
        {status.state === 'connected' && <path d="M9 14l2 2 4-4" strokeWidth="2.5" />}
        {status.state === 'error' && <path d="M10 11l4 4M14 11l-4 4" />}
      </svg>
    </span>
  );
}

export const stripMax = 5;

export function CollaboratorStrip() {
  const cloudId = useStore(documentStore, (s) => s.cloudProjectId);
  const remoteUsers = useStore(presenceStore, (s) => s.remoteUsers);
  const users = Object.values(remoteUsers);
  if (!cloudId || users.length === 0) return null;
  return (
    <div className="collaborator-strip">
      {users.slice(0, stripMax).map((u, i) => (
        <UserAvatar key={`${u.userId}:${i}`} name={u.userName} src={u.avatarUrl} size={24} borderColor={u.color} />
      ))}
      {users.length > stripMax && (
        <div className="collaborator-avatar collaborator-overflow">+{users.length - stripMax}</div>
      )}
    </div>
  );
}
