// The shapes that cross the desktop bridge: the shell's internals object and the records of the commands.

/** The shell's command channel, injected by the desktop host before the page's scripts run. */
export interface ShellInternals {
  invoke(cmd: string, args?: object): Promise<unknown>;
  transformCallback(cb: (payload: unknown) => void, once?: boolean): number;
}

/** One project file of the workspace folder, as `list_projects` answers it. */
export interface ProjectEntry {
  name: string;
  path: string;
  /** Last write, milliseconds since 1970 (with a fraction). */
  modified: number;
  cloudProjectId: string | null;
  cloudSync: boolean;
}

/** What `load_project` answers: the file's JSON value and its canonical path. */
export interface LoadedProject {
  data: unknown;
  path: string;
}

/** Which project was open last, as the page records it. */
export type LastProjectInfo = { type: 'cloud'; id: string } | { type: 'local'; path: string };

export type UpdateStatus =
  | { status: 'downloading'; version: string }
  | { status: 'ready'; version: string }
  | { status: 'error'; error: string };

/** The updater's update object, as far as the page uses it. */
export interface PendingUpdate {
  version: string;
  download?: () => Promise<unknown>;
  install?: () => Promise<unknown>;
  downloadAndInstall?: () => Promise<unknown>;
  close?: () => Promise<unknown>;
  installAndRelaunch?: () => Promise<unknown>;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

/** The desktop bridge: `window.electronAPI` in the desktop build, absent in the web build. */
export interface ElectronAPI {
  getWorkspacePath(): Promise<string>;
  listProjects(): Promise<ProjectEntry[]>;
  saveProject(path: string | null | undefined, data: unknown): Promise<string>;
  loadProject(path: string): Promise<LoadedProject>;
  deleteProject(path: string): Promise<true>;
  saveDialog(): Promise<string | null>;
  openDialog(): Promise<string | null>;
  exportDialog(name: string): Promise<string | null>;
  writeFile(path: string, data: string, encoding?: string | null): Promise<true>;
  selectImage(): Promise<string | null>;
  openExternal(url: unknown): Promise<void> | undefined;
  saveLastProject(info: LastProjectInfo | unknown): Promise<true>;
  getLastProject(): Promise<LastProjectInfo | null>;
  setTitleBarColors(background: string, text: string): true;
  storeRefreshToken(token: string): Promise<true>;
  getRefreshToken(): Promise<string | null>;
  deleteRefreshToken(): Promise<true>;
  openOAuthWindow(): Promise<unknown>;
  openPresentationWindow(): Promise<null>;
  closePresentationWindow(): Promise<null>;
  onAuthCallback(callback: (payload: unknown) => void): void;
  removeAuthCallbackListener(): void;
  /** Calls back whenever the presentation window has closed, whoever closed it. */
  onPresentationClosed(callback: () => void): void;
  onUpdateStatus(callback: (status: UpdateStatus) => void): void;
  removeUpdateStatusListener(): void;
  installUpdate(): void;
}

/** The window as the bridge sees it. */
export interface BridgeWindow {
  electronAPI?: ElectronAPI | null;
  __TW_SHELL__?: ShellInternals;
}
