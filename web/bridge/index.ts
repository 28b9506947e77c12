// The desktop bridge, installed as `window.electronAPI` when the page's script starts. Imported first by
// the page's entry, so every other module sees the bridge (or its absence) from its first statement.
import { createElectronAPI } from './electronApi';
import { registerUpdateCheck } from './updateCheck';
import type { BridgeWindow, ElectronAPI } from './types';

/** Builds the bridge when the shell's command channel is present and installs it unless one exists. */
export function installBridge(target: BridgeWindow | undefined): ElectronAPI | null {
  const shell = target?.__TW_SHELL__;
  if (!target || !shell || typeof shell.invoke !== 'function') return null;
  registerUpdateCheck(shell);
  const bridge = createElectronAPI(shell);
  if (!target.electronAPI) target.electronAPI = bridge;
  return bridge;
}

/** The bridge built for this page, or null in the web build. */
export const electronAPI: ElectronAPI | null = installBridge(
  typeof window === 'undefined' ? undefined : (window as unknown as BridgeWindow),
);

export type * from './types';
export { updateHooks } from './updateHooks';
export { PROJECT_FILTERS } from './electronApi';
