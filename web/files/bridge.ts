// What the file operations use of the desktop bridge. Looked up at every call: an operation takes its
// desktop path only while the bridge (and the operation it needs) is present.
import type { ProjectData } from '../document/records';
import type { ProjectEntry } from '../bridge/types';

export type LastProjectInfo = { type: 'cloud'; id: string } | { type: 'local'; path: string };

export interface FileBridge {
  saveDialog?: () => Promise<string | null>;
  openDialog?: () => Promise<string | null>;
  saveProject?: (path: string | null, data: ProjectData) => Promise<string>;
  loadProject?: (path: string) => Promise<{ data: unknown; path: string }>;
  saveLastProject?: (info: LastProjectInfo) => Promise<unknown>;
  getLastProject?: () => Promise<unknown>;
  listProjects?: () => Promise<ProjectEntry[]>;
  deleteProject?: (path: string) => Promise<unknown>;
}

export function fileBridge(): FileBridge | null {
  if (typeof window === 'undefined') return null;
  const api = (window as unknown as { electronAPI?: FileBridge | null }).electronAPI;
  return api ?? null;
}
