// Builds the desktop bridge over the shell's command channel: each operation sends one command with its
// argument object and hands back the promise unchanged (answers resolve it, error texts reject it).
import type { DialogFilter, ElectronAPI, ShellInternals, UpdateStatus } from './types';
import { errorText } from './updateCheck';
import { updateHooks as defaultUpdateHooks, type UpdateHooks } from './updateHooks';

export const PROJECT_FILTERS: readonly DialogFilter[] = Object.freeze([
  Object.freeze({ name: 'Tarnwick Mind Map', extensions: ['twkm'] }),
  Object.freeze({ name: 'JSON', extensions: ['json'] }),
]) as readonly DialogFilter[];

const EXPORT_FILTERS: readonly DialogFilter[] = [
  { name: 'PNG Image', extensions: ['png'] },
  { name: 'SVG Image', extensions: ['svg'] },
];

/** A dialog answers a path; anything empty (cancelled) becomes null. */
function pathOrNull(answer: unknown): string | null {
  if (answer === undefined || answer === null || answer === '') return null;
  if (Array.isArray(answer) && answer.length === 0) return null;
  return answer as string;
}

export function createElectronAPI(shell: ShellInternals, hooks: UpdateHooks = defaultUpdateHooks): ElectronAPI {
  const invoke = <T>(cmd: string, args: object = {}): Promise<T> => shell.invoke(cmd, args) as Promise<T>;
  const dialog = (kind: 'save' | 'open', options: object): Promise<string | null> =>
    invoke(`plugin:dialog|${kind}`, { options: Object.freeze(options) }).then(pathOrNull);

  const api: ElectronAPI = {
    getWorkspacePath: () => invoke('get_workspace_path'),
    listProjects: () => invoke('list_projects'),
    saveProject: (path, data) =>
      invoke('save_project', { args: path === undefined ? { data } : { filePath: path, data } }),
    loadProject: (path) => invoke('load_project', { filePath: path }),
    deleteProject: (path) => invoke('delete_project', { filePath: path }),

    saveDialog: () => dialog('save', { title: 'Save Mind Map', filters: PROJECT_FILTERS }),
    openDialog: () => dialog('open', { title: 'Open Mind Map', filters: PROJECT_FILTERS, multiple: false }),
    exportDialog: (name) =>
      dialog('save', { title: 'Export Mind Map', defaultPath: `${name}.png`, filters: EXPORT_FILTERS }),

    writeFile: (path, data, encoding) =>
      invoke('write_file', {
        args: encoding === undefined ? { filePath: path, data } : { filePath: path, data, encoding },
      }),
    selectImage: () => invoke('select_image'),

    openExternal: (url) => {
      if (typeof url !== 'string' || !(url.startsWith('http://') || url.startsWith('https://'))) return undefined;
      return invoke('plugin:opener|open_url', { url }).then(() => undefined);
    },

    saveLastProject: (info) => invoke('save_last_project', { info }),
    getLastProject: () => invoke('get_last_project'),
    // The window keeps the shell's own title bar.
    setTitleBarColors: () => true,

    storeRefreshToken: (token) => invoke('store_refresh_token', { token }),
    getRefreshToken: () => invoke('get_refresh_token'),
    deleteRefreshToken: () => invoke('delete_refresh_token'),
    openOAuthWindow: () => invoke('open_oauth_window'),
    openPresentationWindow: () => invoke('open_presentation_window'),
    closePresentationWindow: () => invoke('close_presentation_window'),

    onAuthCallback: (callback) => {
      const handler = shell.transformCallback((event) => callback((event as { payload?: unknown }).payload));
      void invoke('plugin:event|listen', { event: 'auth-callback', target: { kind: 'Any' }, handler });
    },
    removeAuthCallbackListener: () => {},
    // The shell tells every page when a window has closed.
    onPresentationClosed: (callback) => {
      const handler = shell.transformCallback((event) => {
        const payload = (event as { payload?: { label?: unknown } }).payload;
        if (payload?.label === 'presentation') callback();
      });
      void invoke('plugin:event|listen', { event: 'window-closed', target: { kind: 'Any' }, handler });
    },

    onUpdateStatus: (callback: (status: UpdateStatus) => void) => {
      void hooks.checkForUpdate?.(callback);
    },
    removeUpdateStatusListener: () => {},
    installUpdate: () => {
      const update = hooks.pendingUpdate;
      if (!update) return;
      // Updaters that can restart the program do so; otherwise the downloaded update is installed. A failed
      // install is reported as the check's failure would be.
      const install = update.installAndRelaunch ?? update.install;
      void install?.call(update)?.catch((e: unknown) => hooks.reportStatus?.({ status: 'error', error: errorText(e) }));
    },
  };
  return Object.freeze(api);
}
