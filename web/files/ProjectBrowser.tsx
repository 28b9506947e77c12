// The "Projects" side panel: the workspace files (desktop) and the signed-in user's cloud projects
// in one list, newest first. Opening, the cloud sync badge and deleting after the typed name.
// Listing and opening failures go to the console; a refused delete is shown as a toast.
import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { useStore } from 'zustand';
import { authStore } from '../account/authStore';
import type { CloudProject } from '../account/cloudOperations';
import type { ProjectEntry } from '../bridge/types';
import { viewStore } from '../canvas/viewStore';
import { documentStore } from '../document/store';
import { showToast } from '../theme/toast';
import { fileBridge } from './bridge';
import {
  badgeState, badgeTitles, formatRelativeTime, mergeProjectLists, samePath, type BadgeState, type ProjectListItem,
} from './projectList';
import './projectBrowser.css';

/** The list is read again this long after a badge click, when the rewritten file shows the new state. */
export const syncReloadDelayMs = 500;

const cloudPath = 'M18 10h-1.26A8 8 0 1 0 9 20h9a5 5 0 0 0 0-10z';
const badgeColours: Record<BadgeState, string> = { synced: '#4ade80', pending: '#f59e0b', disabled: '#555' };

function CloudSyncBadge({ cloudProjectId, cloudSync }: { cloudProjectId: string | null; cloudSync: boolean }) {
  const state = badgeState(cloudProjectId, cloudSync);
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke={badgeColours[state]} strokeWidth="2"
      strokeLinecap="round" strokeLinejoin="round" data-state={state}>
      <path d={cloudPath} />
      {state === 'synced' && <path d="M9 15l2 2 4-4" strokeWidth="2.5" />}
      {state === 'disabled' && <path d="M4 4l16 16" strokeWidth="2.5" />}
    </svg>
  );
}

function LinkIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2"
      strokeLinecap="round" strokeLinejoin="round">
      <path d="M10 13a5 5 0 0 0 7.54.54l3-3a5 5 0 0 0-7.07-7.07l-1.72 1.71" />
      <path d="M14 11a5 5 0 0 0-7.54-.54l-3 3a5 5 0 0 0 7.07 7.07l1.71-1.71" />
    </svg>
  );
}

export function ProjectBrowser() {
  const isAuthenticated = useStore(authStore, (s) => s.isAuthenticated);
  const userId = useStore(authStore, (s) => s.user?.id ?? null);
  const openAuthModal = useStore(authStore, (s) => s.openAuthModal);
  const [local, setLocal] = useState<ProjectEntry[]>([]);
  const [cloud, setCloud] = useState<CloudProject[]>([]);
  const [loading, setLoading] = useState(true);
  const [deleteTarget, setDeleteTarget] = useState<ProjectListItem | null>(null);
  const [confirmText, setConfirmText] = useState('');
  const mounted = useRef(true);
  const reloadTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  /** Counts the loads, so that of loads that overlap only the latest one's answer is shown. */
  const latestLoad = useRef(0);

  const loadProjectList = useCallback(async () => {
    const load = ++latestLoad.current;
    setLoading(true);
    let files: ProjectEntry[] = [];
    let projects: CloudProject[] = [];
    const bridge = fileBridge();
    if (bridge?.listProjects) {
      try {
        files = await bridge.listProjects();
      } catch (err) {
        console.error('Failed to list projects:', err);
      }
    }
    const asking = authStore.getState();
    if (asking.isAuthenticated) {
      try {
        projects = await documentStore.getState().listCloudProjects();
      } catch (err) {
        console.error('Failed to list cloud projects:', err);
      }
      // The cloud list belongs to the user who asked; nobody else is shown it.
      const now = authStore.getState();
      if (!now.isAuthenticated || now.user?.id !== asking.user?.id) projects = [];
    }
    if (!mounted.current || load !== latestLoad.current) return;
    setLocal(files);
    setCloud(projects);
    setLoading(false);
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (reloadTimer.current !== null) clearTimeout(reloadTimer.current);
    };
  }, []);
  // Read again whenever who is signed in changes.
  useEffect(() => { void loadProjectList(); }, [isAuthenticated, userId, loadProjectList]);

  const rows = mergeProjectLists(local, cloud);

  const openListItem = async (row: ProjectListItem) => {
    const doc = documentStore.getState();
    try {
      if (row.source === 'local' && row.path) {
        const loaded = await fileBridge()!.loadProject!(row.path);
        documentStore.getState().loadFromData(loaded.data, loaded.path);
      } else if (row.cloudProjectId) {
        const answer = await doc.loadFromCloud(row.cloudProjectId);
        if (!answer.success) console.error('Failed to open cloud project:', answer.error);
      }
      viewStore.getState().resetView();
    } catch (err) {
      console.error('Failed to open project:', err);
    }
  };

  const toggleItemCloudSync = (event: MouseEvent, row: ProjectListItem) => {
    event.stopPropagation();
    if (row.source !== 'local' || !samePath(row.path, documentStore.getState().projectPath)) return;
    documentStore.getState().setCloudSync(!row.cloudSync);
    if (reloadTimer.current !== null) clearTimeout(reloadTimer.current);
    reloadTimer.current = setTimeout(() => {
      reloadTimer.current = null;
      void loadProjectList();
    }, syncReloadDelayMs);
  };

  const requestDelete = (event: MouseEvent, row: ProjectListItem) => {
    event.stopPropagation();
    setDeleteTarget(row);
    setConfirmText('');
  };

  const closeDelete = () => {
    setDeleteTarget(null);
    setConfirmText('');
  };

  const confirmDelete = async () => {
    const row = deleteTarget;
    if (!row || confirmText !== row.name) return;
    closeDelete();
    try {
      if (row.path) await fileBridge()!.deleteProject!(row.path);
      if (row.cloudProjectId) await documentStore.getState().deleteCloudProject(row.cloudProjectId);
      await loadProjectList();
    } catch (err) {
      console.error('Failed to delete project:', err);
      showToast('Delete failed');
    }
  };

  const openLocalFile = () => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = '.json';
    input.onchange = async () => {
      try {
        const text = await input.files?.[0]?.text();
        if (text === undefined) return;
        documentStore.getState().loadFromData(JSON.parse(text), null);
        viewStore.getState().resetView();
      } catch {
        // Not a project: ignored.
      }
    };
    input.click();
  };

  return (
    <div className="project-browser">
      <div className="sidebar-header">
        <span className="sidebar-title">Projects</span>
        <button className="sidebar-close-btn" onClick={viewStore.getState().toggleProjectBrowser}>x</button>
      </div>
      <div className="project-list">
        {loading ? (
          <div className="project-list-note">Loading...</div>
        ) : rows.length === 0 ? (
          <div className="project-list-note">
            No saved projects yet.
            {!fileBridge() && <button className="project-open-local-btn" onClick={openLocalFile}>Open local file</button>}
            {!isAuthenticated && (
              <button className="project-signin-btn" onClick={() => openAuthModal('login')}>Sign in to save &amp; sync</button>
            )}
          </div>
        ) : (
          rows.map((row) => (
            <div key={row.key} className="project-item" data-source={row.source} onClick={() => void openListItem(row)}>
              {row.source === 'cloud' && row.role !== 'owner' ? (
                <span className="project-item-icon project-shared-icon" title={`Shared with you (${row.role})`}><LinkIcon /></span>
              ) : (
                <span className="project-item-icon">◆</span>
              )}
              <div className="project-item-info">
                <div className="project-item-name">{row.name}</div>
                <div className="project-item-date">{formatRelativeTime(row.modified)}</div>
              </div>
              {isAuthenticated && (
                <span className="project-cloud-status" title={badgeTitles[badgeState(row.cloudProjectId, row.cloudSync)]}
                  onClick={(e) => toggleItemCloudSync(e, row)}>
                  <CloudSyncBadge cloudProjectId={row.cloudProjectId} cloudSync={row.cloudSync} />
                </span>
              )}
              <button className="project-item-delete" title="Delete" onClick={(e) => requestDelete(e, row)}>x</button>
            </div>
          ))
        )}
      </div>
      {deleteTarget && createPortal(
        <div className="auth-overlay" onMouseDown={(e) => { if (e.target === e.currentTarget) closeDelete(); }}>
          <div className="auth-modal delete-confirm-modal">
            <div className="auth-header"><h2 className="auth-title">Delete Project</h2></div>
            <p className="auth-subtitle">
              This will permanently delete <strong>{deleteTarget.name}</strong>.
              {deleteTarget.cloudProjectId ? ' All collaborators will lose access.' : ''}
            </p>
            <div className="auth-field">
              <label className="auth-label" htmlFor="delete-confirm-input">Type the project name to confirm</label>
              <input id="delete-confirm-input" className="auth-input" autoFocus placeholder={deleteTarget.name}
                value={confirmText} onChange={(e) => setConfirmText(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') void confirmDelete();
                  else if (e.key === 'Escape') closeDelete();
                }} />
            </div>
            <div className="delete-confirm-actions">
              <button className="auth-submit delete-cancel-btn" onClick={closeDelete}>Cancel</button>
              <button className="auth-submit delete-danger-btn" disabled={confirmText !== deleteTarget.name}
                onClick={() => void confirmDelete()}>Delete</button>
            </div>
          </div>
        </div>,
        document.body,
      )}
    </div>
  );
}
