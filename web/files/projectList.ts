// The rows of the project browser: the workspace files and the service's projects merged into one
// list, newest first, the date line of a row and the state of its cloud badge.
import type { ProjectEntry } from '../bridge/types';
import type { CloudProject } from '../account/cloudOperations';

export interface ProjectListItem {
  /** The file path of a local row, the cloud id of a cloud row; unique among the rows. */
  key: string;
  name: string;
  /** Milliseconds since 1970. */
  modified: number;
  path: string | null;
  cloudProjectId: string | null;
  cloudSync: boolean;
  source: 'local' | 'cloud';
  /** Cloud rows only: the user's role, "owner" when the service names none. */
  role?: string;
}

const extension = /\.[^./\\]*$/;
const fileName = (path: string) => path.split(/[\\/]/).pop() ?? path;

/**
 * Local rows first in the listing's order, then the cloud projects no file records; sorted newest
 * first by a stable sort, so a local row comes before a cloud row of the same time.
 */
export function mergeProjectLists(local: ProjectEntry[], cloud: CloudProject[]): ProjectListItem[] {
  const linked = new Set<string>();
  const rows: ProjectListItem[] = [];
  for (const entry of local) {
    if (entry.cloudProjectId) linked.add(entry.cloudProjectId);
    rows.push({
      key: entry.path,
      name: (entry.name || fileName(entry.path)).replace(extension, ''),
      modified: entry.modified,
      path: entry.path,
      cloudProjectId: entry.cloudProjectId ?? null,
      cloudSync: entry.cloudSync !== false,
      source: 'local',
    });
  }
  for (const project of cloud) {
    if (linked.has(project.id)) continue;
    rows.push({
      key: project.id,
      name: project.name,
      modified: Date.parse(project.updated_at) || 0,
      path: null,
      cloudProjectId: project.id,
      cloudSync: true,
      source: 'cloud',
      role: project.role ?? 'owner',
    });
  }
  return rows.sort((a, b) => b.modified - a.modified);
}

const minute = 60_000;
const hour = 60 * minute;
const day = 24 * hour;

/** "Just now", "5m ago", "3h ago", "6d ago", else the date in the user's format. */
export function formatRelativeTime(modified: number, now = Date.now()): string {
  const d = now - modified;
  if (d < minute) return 'Just now';
  if (d < hour) return `${Math.floor(d / minute)}m ago`;
  if (d < day) return `${Math.floor(d / hour)}h ago`;
  if (d < 7 * day) return `${Math.floor(d / day)}d ago`;
  return new Date(modified).toLocaleDateString();
}

/**
 * Whether two texts name the same file: the listing joins the workspace folder and the file name,
 * while an opened project holds the canonical path, which may differ in its prefix (a resolved
 * link above the workspace, the long-path marker), separators and letter case. The same file's
 * texts then agree over the whole of the shorter one, from a separator on.
 */
export function samePath(a: string | null, b: string | null): boolean {
  if (!a || !b) return false;
  const norm = (p: string) =>
    p.replace(/^\\\\\?\\/, '').replace(/\\/g, '/').replace(/\/{2,}/g, '/').replace(/\/$/, '').toLowerCase();
  const [x, y] = [norm(a), norm(b)];
  const [short, long] = x.length <= y.length ? [x, y] : [y, x];
  if (short === long) return true;
  return short.startsWith('/') && long.endsWith(short);
}

export type BadgeState = 'synced' | 'pending' | 'disabled';

export const badgeTitles: Record<BadgeState, string> = {
  synced: 'Synced to cloud — click to disable',
  pending: 'Pending sync — click to disable',
  disabled: 'Cloud sync disabled — click to enable',
};

export function badgeState(cloudProjectId: string | null, cloudSync: boolean): BadgeState {
  if (!cloudSync) return 'disabled';
  return cloudProjectId ? 'synced' : 'pending';
}
