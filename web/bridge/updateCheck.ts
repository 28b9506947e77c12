// The update check of the desktop build: asks the shell's updater for a newer version and, when one is
// offered, has it downloaded and verified in the background. Installing waits for the user ("Restart to
// update"). A check that cannot reach the feed reports nothing: only an offered update can fail visibly.
import type { PendingUpdate, ShellInternals, UpdateStatus } from './types';
import { updateHooks } from './updateHooks';

export const errorText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

/** The updater's update object: its version and the updater commands that act on it. */
export function updateObject(shell: ShellInternals, version: string): PendingUpdate {
  const run = (cmd: string, args: object = {}) => shell.invoke(`plugin:updater|${cmd}`, args);
  return {
    version,
    download: () => run('download'),
    install: () => run('install'),
    downloadAndInstall: () => run('download_and_install'),
    close: () => Promise.resolve(),
    installAndRelaunch: () => run('install', { relaunch: true }),
  };
}

export async function checkForUpdate(shell: ShellInternals, onStatus: (status: UpdateStatus) => void): Promise<void> {
  let update: PendingUpdate;
  try {
    const found = (await shell.invoke('plugin:updater|check', {})) as { version?: unknown } | null;
    if (!found || typeof found.version !== 'string') return;
    update = updateObject(shell, found.version);
  } catch {
    return; // offline at start, or the feed unreadable: nothing was offered
  }
  onStatus({ status: 'downloading', version: update.version });
  updateHooks.pendingUpdate = update;
  updateHooks.reportStatus = onStatus;
  try {
    await update.downloadAndInstall!();
    onStatus({ status: 'ready', version: update.version });
  } catch (e) {
    onStatus({ status: 'error', error: errorText(e) });
  }
}

/** Makes the check available to the bridge when the page has the shell's command channel. */
export function registerUpdateCheck(shell: ShellInternals | undefined): void {
  if (!shell || typeof shell.invoke !== 'function') return;
  updateHooks.checkForUpdate = (onStatus) => checkForUpdate(shell, onStatus);
}
