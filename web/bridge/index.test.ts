import { afterEach, describe, expect, it, vi } from 'vitest';
import { createShellDouble, installShellDouble, shellDoubleScript } from './shellDouble';

async function freshBridge() {
  vi.resetModules();
  return import('./index');
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('installing the bridge', () => {
  it('installs window.electronAPI when the shell channel is present', async () => {
    const win: Record<string, unknown> = { __TW_SHELL__: createShellDouble() };
    vi.stubGlobal('window', win);
    const { electronAPI } = await freshBridge();
    expect(electronAPI).not.toBeNull();
    expect(win.electronAPI).toBe(electronAPI);
  });

  it('installs nothing in the web build', async () => {
    const win: Record<string, unknown> = {};
    vi.stubGlobal('window', win);
    const { electronAPI } = await freshBridge();
    expect(electronAPI).toBeNull();
    expect('electronAPI' in win).toBe(false);
  });

  it('keeps an electronAPI the window already holds', async () => {
    const existing = { mine: true };
    const win: Record<string, unknown> = { __TW_SHELL__: createShellDouble(), electronAPI: existing };
    vi.stubGlobal('window', win);
    await freshBridge();
    expect(win.electronAPI).toBe(existing);
  });

  it('works without a window object at all', async () => {
    vi.stubGlobal('window', undefined);
    const { electronAPI } = await freshBridge();
    expect(electronAPI).toBeNull();
  });

  it('the browser double records calls and answers as configured', async () => {
    const win: Record<string, unknown> = {};
    vi.stubGlobal('window', win);
    installShellDouble({ answers: { get_workspace_path: { resolve: '/w' }, load_project: { reject: 'File not found' } } });
    const { electronAPI } = await freshBridge();
    await expect(electronAPI!.getWorkspacePath()).resolves.toBe('/w');
    await expect(electronAPI!.loadProject('/x')).rejects.toBe('File not found');
    const seen: unknown[] = [];
    electronAPI!.onAuthCallback((p) => seen.push(p));
    (win.__TW_SHELL_EMIT__ as (e: string, p: unknown) => void)('auth-callback', 7);
    expect(seen).toEqual([7]);
    expect(win.__TW_SHELL_CALLS__).toEqual([
      { cmd: 'get_workspace_path', args: {} },
      { cmd: 'load_project', args: { filePath: '/x' } },
      { cmd: 'plugin:event|listen', args: { event: 'auth-callback', target: { kind: 'Any' }, handler: 1 } },
    ]);
  });

  it('the double also comes as an init-script text that runs on its own', async () => {
    const win: Record<string, unknown> = {};
    vi.stubGlobal('window', win);
    new Function(shellDoubleScript({ answers: { list_projects: { resolve: ['x'] } } }))();
    const { electronAPI } = await freshBridge();
    await expect(electronAPI!.listProjects()).resolves.toEqual(['x']);
    expect(Object.isFrozen(win.__TW_SHELL__)).toBe(true);
  });
});
