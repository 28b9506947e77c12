// The document store's ties to files: writing the open project back to its file (desktop) or to
// the local autosave (web build), and recording the last opened project.
import type { ProjectData } from '../document/records';
import { takeSharedState } from '../collab/keptState';

export type LastProjectInfo = { type: 'cloud'; id: string } | { type: 'local'; path: string };

/** The bridge operations used here; the desktop bridge offers them, the web build has no bridge. */
interface PersistenceBridge {
  saveProject?(path: string | undefined, data: ProjectData): Promise<unknown>;
  saveLastProject?(info: LastProjectInfo): Promise<unknown>;
}

export const autosaveKey = 'tw_autosave';

/** The desktop bridge when the page runs in the desktop program, else undefined. Read on every call. */
export function getPersistenceBridge(): PersistenceBridge | undefined {
  const w = (globalThis as { window?: { electronAPI?: PersistenceBridge } }).window;
  return w?.electronAPI ?? undefined;
}

export function isWebBuild(): boolean {
  return getPersistenceBridge() === undefined;
}

/**
 * Desktop: writes the project to its file when it has one. Web build: writes the compact JSON
 * text to local storage. Failures are ignored either way; nothing is shown. A written cloud project
 * keeps its live shared state of the same moment, which its next connection joins from.
 */
export function persistLocal(data: ProjectData, projectPath: string | null): void {
  const bridge = getPersistenceBridge();
  if (bridge) {
    if (projectPath && bridge.saveProject) {
      const keep = takeSharedState(data.cloudProjectId);
      bridge.saveProject(projectPath, data).then(() => keep?.()).catch(() => {});
    }
    return;
  }
  try {
    const keep = takeSharedState(data.cloudProjectId);
    globalThis.localStorage?.setItem(autosaveKey, JSON.stringify(data));
    void keep?.();
  } catch {
    // Storage full or unavailable: the autosave is best effort.
  }
}

/** The record of the last project: the cloud project when one is open, else the file, else nothing. */
export function lastProjectInfo(cloudProjectId: string | null, projectPath: string | null): LastProjectInfo | null {
  if (cloudProjectId) return { type: 'cloud', id: cloudProjectId };
  if (projectPath) return { type: 'local', path: projectPath };
  return null;
}

/** Records the last project through the bridge; without the bridge nothing is recorded. Not awaited. */
export function saveLastProject(cloudProjectId: string | null, projectPath: string | null): void {
  const bridge = getPersistenceBridge();
  if (!bridge?.saveLastProject) return;
  const info = lastProjectInfo(cloudProjectId, projectPath);
  if (info) bridge.saveLastProject(info).catch(() => {});
}
