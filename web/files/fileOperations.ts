// The files half of the document store: restoring a project at start-up, and writing the open project
// to its file or the local autosave and recording it as the last project, which the core asks for.
import type { ProjectData } from '../document/records';
import { persistLocal, saveLastProject } from './persistence';
import { runInitializeProject, type InitStore } from './initializeProject';

/** What these operations read of the document store. */
export interface FileHost extends InitStore {
  getState(): ReturnType<InitStore['getState']> & {
    projectPath: string | null;
    cloudProjectId: string | null;
    getSerializableState(): ProjectData;
  };
}

export interface FileOperations {
  initializeProject(): Promise<void>;
  _persistLocal(): void;
  _saveLastProject(): void;
}

declare module '../document/store' {
  interface DocumentOperations extends FileOperations {}
}

export function createFileOperations(host: () => FileHost): FileOperations {
  return {
    initializeProject: () => runInitializeProject(host()),
    _persistLocal() {
      const s = host().getState();
      persistLocal(s.getSerializableState(), s.projectPath);
    },
    _saveLastProject() {
      const s = host().getState();
      saveLastProject(s.cloudProjectId, s.projectPath);
    },
  };
}
