// The cloud half of the document store: the automatic first upload, uploads on request, opening,
// listing and deleting cloud projects, and the cloud sync switch. `saveToCloud` and `loadFromCloud`
// answer {success, error}; listing and deleting raise the service's error to their caller; the
// automatic upload only writes its failures to the console.
//
// Every answer is applied only to the project that asked for it: when another project opened
// meanwhile (`projectGeneration`) or the cloud id changed, the answer is dropped.
import type { MindMapNode, ProjectData } from '../document/records';
import { defaultProjectName } from '../document/records';
import { readProjectData } from '../document/projectData';
import {
  connectCollab, disconnectCollab, type CollabDocumentStore, type CollabUser, type ConnectOptions,
} from '../collab/connection';
import { getAuthStore } from './getAuthStore';
import { pathId, serviceClient } from './serviceClient';

/** A project on the service; `data` only in the answer for one project, `role` only in the list. */
export interface CloudProject {
  id: string;
  name: string;
  data?: ProjectData;
  updated_at: string;
  role?: string;
}

export type CloudResult = { success: true } | { success: false; error: string };

/** What these operations read and write of the document store. */
interface CloudHostState {
  projectName: string;
  projectPath: string | null;
  projectGeneration: number;
  cloudProjectId: string | null;
  cloudSync: boolean;
  cloudSaving: boolean;
  cloudLoading: boolean;
  lastCloudSaveAt: string | null;
  isDirty: boolean;
  _initialized: boolean;
  _cloudSyncPending: boolean;
  root: MindMapNode;
  relationships: unknown;
  boundaries: unknown;
  manualPositions: unknown;
  anchorOverrides: unknown;
  history: unknown;
  getSerializableState(): ProjectData;
  _saveLastProject(): void;
  _persistLocal(): void;
}

export interface CloudOperations {
  _ensureCloudProject(): Promise<void>;
  saveToCloud(): Promise<CloudResult>;
  loadFromCloud(id: string): Promise<CloudResult>;
  listCloudProjects(): Promise<CloudProject[]>;
  deleteCloudProject(id: string): Promise<void>;
  setCloudSync(on: boolean): void;
}

declare module '../document/store' {
  interface DocumentOperations extends CloudOperations {}
}

/**
 * The projects of a listing answer: entries that are not records with a text `id` and `name` are
 * dropped, as a project file's are, so the rest can still be shown.
 */
export function readCloudProjects(list: unknown): CloudProject[] {
  if (!Array.isArray(list)) return [];
  return list.filter((p): p is CloudProject =>
    typeof p === 'object' && p !== null && !Array.isArray(p)
    && typeof p.id === 'string' && p.id !== '' && typeof p.name === 'string');
}

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** The project as uploads send it: its name and the whole document. */
function uploadBody(s: CloudHostState) {
  return { name: s.projectName, data: s.getSerializableState() };
}

/**
 * What an edit replaces: every edit publishes a new record of at least one of these (copy-on-write),
 * or records a history step, so equal marks mean no edit happened in between.
 */
function editMark(s: CloudHostState): unknown[] {
  return [s.root, s.relationships, s.boundaries, s.manualPositions, s.anchorOverrides, s.history, s.projectName];
}

const sameMark = (a: unknown[], b: unknown[]) => a.length === b.length && a.every((v, i) => v === b[i]);

export function createCloudOperations<S extends CloudHostState>(
  get: () => S,
  set: (partial: Partial<S>) => void,
  store: () => unknown,
): CloudOperations {
  /** The automatic first upload while it runs, so a `saveToCloud` can wait for its id. */
  let firstUpload: Promise<void> | null = null;

  const connectLive = async (projectId: string, options?: ConnectOptions) => {
    const auth = (await getAuthStore()).getState();
    if (!auth.accessToken) return;
    try {
      const args = [store() as CollabDocumentStore, projectId, auth.accessToken, auth.user as CollabUser | null] as const;
      if (options) connectCollab(...args, options);
      else connectCollab(...args);
    } catch {
      // The connection reports its own state.
    }
  };

  /**
   * The end of an upload of `sentMark`: the project is saved only when nothing changed since, and a
   * project with a file keeps its mark until the file is written.
   */
  const uploadedFields = (sentMark: unknown[]): Partial<S> => {
    const s = get();
    const clean = s.projectPath === null && sameMark(sentMark, editMark(s));
    return { lastCloudSaveAt: new Date().toISOString(), ...(clean ? { isDirty: false } : {}) } as Partial<S>;
  };

  const ensureCloudProject = async () => {
    const s = get();
    if (!s._initialized || !s.cloudSync || s.cloudProjectId !== null || s._cloudSyncPending || s.cloudSaving) return;
    // Set before any wait, so a burst of calls in one turn makes one cloud project.
    set({ _cloudSyncPending: true } as Partial<S>);
    const generation = s.projectGeneration;
    try {
      let auth;
      try {
        auth = (await getAuthStore()).getState();
      } catch {
        return;
      }
      if (!auth.isAuthenticated) return;
      if (get().projectGeneration !== generation) return;
      const sentMark = editMark(get());
      const answer = await serviceClient.post<{ id: string }>('/projects', uploadBody(get()));
      const now = get();
      if (now.projectGeneration !== generation || now.cloudProjectId !== null) return;
      set({ cloudProjectId: answer.id, ...uploadedFields(sentMark) } as Partial<S>);
      get()._saveLastProject();
      get()._persistLocal();
      await connectLive(answer.id);
    } catch (err) {
      console.error('Auto cloud sync failed:', errorText(err));
    } finally {
      set({ _cloudSyncPending: false } as Partial<S>);
      // A project opened while this upload ran gets its own.
      if (get().projectGeneration !== generation) void operations._ensureCloudProject();
    }
  };

  const operations: CloudOperations = {
    _ensureCloudProject() {
      const running = ensureCloudProject();
      if (get()._cloudSyncPending && firstUpload === null) {
        firstUpload = running.finally(() => {
          firstUpload = null;
        });
      }
      return running;
    },

    async saveToCloud() {
      if (get().cloudSaving) return { success: false, error: 'Already saving' };
      set({ cloudSaving: true } as Partial<S>);
      try {
        // The first upload running now gives the project its id: this save updates that project.
        if (firstUpload) await firstUpload;
        const s = get();
        const generation = s.projectGeneration;
        const id = s.cloudProjectId;
        const sentMark = editMark(s);
        const body = uploadBody(s);
        const current = () => get().projectGeneration === generation && get().cloudProjectId === id;
        if (id) {
          await serviceClient.put(`/projects/${pathId(id)}`, body);
          if (!current()) return { success: false, error: 'Another project was opened' };
        } else {
          const answer = await serviceClient.post<{ id: string }>('/projects', body);
          if (!current()) return { success: false, error: 'Another project was opened' };
          set({ cloudProjectId: answer.id } as Partial<S>);
          await connectLive(answer.id);
        }
        set(uploadedFields(sentMark));
        get()._saveLastProject();
        return { success: true };
      } catch (err) {
        return { success: false, error: errorText(err) };
      } finally {
        set({ cloudSaving: false } as Partial<S>);
      }
    },

    async loadFromCloud(id) {
      set({ cloudLoading: true } as Partial<S>);
      disconnectCollab();
      const generation = get().projectGeneration;
      try {
        const project = await serviceClient.get<CloudProject>(`/projects/${pathId(id)}`);
        // Opened elsewhere while this one loaded: the later choice stands.
        if (get().projectGeneration !== generation) return { success: false, error: 'Another project was opened' };
        const doc = readProjectData(project?.data ?? {});
        const dataName = (project?.data as { projectName?: unknown } | undefined)?.projectName;
        set({
          root: doc.root,
          relationships: doc.relationships,
          boundaries: doc.boundaries,
          manualPositions: doc.manualPositions,
          anchorOverrides: doc.anchorOverrides,
          projectName: project.name || (typeof dataName === 'string' && dataName) || defaultProjectName,
          projectPath: null,
          cloudProjectId: project.id,
          lastCloudSaveAt: project.updated_at ?? null,
          selectedNodeId: doc.root.id,
          editingNodeId: null,
          formulaResults: {},
          formulaErrors: {},
          formulaAnimations: {},
          history: [],
          historyIndex: -1,
          isDirty: false,
          projectGeneration: generation + 1,
        } as unknown as Partial<S>);
        // The store now holds the service's copy as it was last uploaded, not a local copy of it.
        await connectLive(project.id, { fromService: true });
        get()._saveLastProject();
        return { success: true };
      } catch (err) {
        return { success: false, error: errorText(err) };
      } finally {
        set({ cloudLoading: false } as Partial<S>);
      }
    },

    async listCloudProjects() {
      const answer = await serviceClient.get<{ projects?: unknown }>('/projects');
      return readCloudProjects(answer?.projects);
    },

    async deleteCloudProject(id) {
      await serviceClient.delete(`/projects/${pathId(id)}`);
      if (get().cloudProjectId === id) {
        // The project is gone on the service: its live connection goes with it.
        disconnectCollab();
        set({ cloudProjectId: null, lastCloudSaveAt: null } as Partial<S>);
      }
    },

    setCloudSync(on) {
      set({ cloudSync: on } as Partial<S>);
      if (on) void operations._ensureCloudProject();
      else disconnectCollab();
      get()._persistLocal();
    },
  };
  return operations;
}
