import { describe, expect, it, vi } from 'vitest';
import { createElectronAPI, PROJECT_FILTERS } from './electronApi';
import { createShellDouble } from './shellDouble';
import type { UpdateHooks } from './updateHooks';

const projectFilters = [
  { name: 'Tarnwick Mind Map', extensions: ['twkm'] },
  { name: 'JSON', extensions: ['json'] },
];

function setup() {
  const shell = createShellDouble();
  const hooks: UpdateHooks = { checkForUpdate: null, pendingUpdate: null };
  const api = createElectronAPI(shell, hooks);
  return { shell, hooks, api };
}

describe('electronAPI commands', () => {
  // Each operation sends exactly this command and argument object.
  const cases: [string, (api: ReturnType<typeof setup>['api']) => unknown, string, object][] = [
    ['getWorkspacePath', (a) => a.getWorkspacePath(), 'get_workspace_path', {}],
    ['listProjects', (a) => a.listProjects(), 'list_projects', {}],
    ['saveProject', (a) => a.saveProject('/p.twkm', { x: 1 }), 'save_project', { args: { filePath: '/p.twkm', data: { x: 1 } } }],
    ['saveProject null', (a) => a.saveProject(null, 5), 'save_project', { args: { filePath: null, data: 5 } }],
    ['saveProject undefined', (a) => a.saveProject(undefined, 5), 'save_project', { args: { data: 5 } }],
    ['loadProject', (a) => a.loadProject('/p'), 'load_project', { filePath: '/p' }],
    ['deleteProject', (a) => a.deleteProject('/p'), 'delete_project', { filePath: '/p' }],
    ['writeFile', (a) => a.writeFile('/e.png', 'QQ==', 'base64'), 'write_file', { args: { filePath: '/e.png', data: 'QQ==', encoding: 'base64' } }],
    ['writeFile no encoding', (a) => a.writeFile('/e.svg', '<svg/>'), 'write_file', { args: { filePath: '/e.svg', data: '<svg/>' } }],
    ['writeFile null encoding', (a) => a.writeFile('/e.svg', 's', null), 'write_file', { args: { filePath: '/e.svg', data: 's', encoding: null } }],
    ['selectImage', (a) => a.selectImage(), 'select_image', {}],
    ['saveLastProject', (a) => a.saveLastProject({ type: 'local', path: '/p' }), 'save_last_project', { info: { type: 'local', path: '/p' } }],
    ['getLastProject', (a) => a.getLastProject(), 'get_last_project', {}],
    ['storeRefreshToken', (a) => a.storeRefreshToken('tok'), 'store_refresh_token', { token: 'tok' }],
    ['getRefreshToken', (a) => a.getRefreshToken(), 'get_refresh_token', {}],
    ['deleteRefreshToken', (a) => a.deleteRefreshToken(), 'delete_refresh_token', {}],
    ['openOAuthWindow', (a) => a.openOAuthWindow(), 'open_oauth_window', {}],
    ['openPresentationWindow', (a) => a.openPresentationWindow(), 'open_presentation_window', {}],
    ['closePresentationWindow', (a) => a.closePresentationWindow(), 'close_presentation_window', {}],
    ['saveDialog', (a) => a.saveDialog(), 'plugin:dialog|save', { options: { title: 'Save Mind Map', filters: projectFilters } }],
    ['openDialog', (a) => a.openDialog(), 'plugin:dialog|open', { options: { title: 'Open Mind Map', filters: projectFilters, multiple: false } }],
    ['exportDialog', (a) => a.exportDialog('Plan'), 'plugin:dialog|save', {
      options: {
        title: 'Export Mind Map',
        defaultPath: 'Plan.png',
        filters: [{ name: 'PNG Image', extensions: ['png'] }, { name: 'SVG Image', extensions: ['svg'] }],
      },
    }],
    ['openExternal https', (a) => a.openExternal('https://example.org/x'), 'plugin:opener|open_url', { url: 'https://example.org/x' }],
    ['openExternal http', (a) => a.openExternal('http://example.org'), 'plugin:opener|open_url', { url: 'http://example.org' }],
  ];
  it.each(cases)('%s sends its command', async (_label, call, cmd, args) => {
    const { shell, api } = setup();
    await call(api);
    expect(shell.calls).toEqual([{ cmd, args }]);
    // Keys whose value is undefined are not sent at all.
    expect(JSON.stringify(shell.calls[0].args)).toBe(JSON.stringify(args));
  });

  it('passes answers and error texts through unchanged', async () => {
    const { shell, api } = setup();
    const entries = [{ name: 'a', path: '/w/a.twkm', modified: 1.5, cloudProjectId: null, cloudSync: true }];
    shell.answer('list_projects', { resolve: entries });
    shell.answer('load_project', { reject: 'File not found' });
    shell.answer('delete_project', { resolve: true });
    await expect(api.listProjects()).resolves.toBe(entries);
    await expect(api.loadProject('/x')).rejects.toBe('File not found');
    await expect(api.deleteProject('/x')).resolves.toBe(true);
    shell.answer('plugin:dialog|save', { reject: 'Command plugin:dialog|save not allowed by ACL' });
    await expect(api.saveDialog()).rejects.toBe('Command plugin:dialog|save not allowed by ACL');
  });

  it('freezes the dialog options it sends', async () => {
    const { shell, api } = setup();
    await api.openDialog();
    expect(Object.isFrozen(shell.calls[0].args?.options)).toBe(true);
    expect(Object.isFrozen(PROJECT_FILTERS)).toBe(true);
  });
});

describe('dialogs', () => {
  it.each([null, undefined, '', []])('a cancelled dialog answering %j resolves with null', async (answer) => {
    const { shell, api } = setup();
    for (const cmd of ['plugin:dialog|save', 'plugin:dialog|open']) shell.answer(cmd, { resolve: answer });
    await expect(api.saveDialog()).resolves.toBeNull();
    await expect(api.openDialog()).resolves.toBeNull();
    await expect(api.exportDialog('x')).resolves.toBeNull();
  });

  it('a chosen path is answered as it is', async () => {
    const { shell, api } = setup();
    shell.answer('plugin:dialog|open', { resolve: '/home/u/a.twkm' });
    await expect(api.openDialog()).resolves.toBe('/home/u/a.twkm');
  });
});

describe('operations without a command', () => {
  it.each([
    'mailto:a@b.c',
    'file:///etc/passwd',
    'HTTPS://example.org',
    'Http://example.org',
    'javascript:alert(1)',
    ' https://example.org',
    42,
    null,
    undefined,
  ])('openExternal ignores %j', (url) => {
    const { shell, api } = setup();
    expect(api.openExternal(url)).toBeUndefined();
    expect(shell.calls).toEqual([]);
  });

  it('openExternal resolves with nothing', async () => {
    const { shell, api } = setup();
    shell.answer('plugin:opener|open_url', { resolve: 'ignored' });
    await expect(api.openExternal('https://x.y')).resolves.toBeUndefined();
  });

  it('setTitleBarColors answers true at once without a native call', () => {
    const { shell, api } = setup();
    expect(api.setTitleBarColors('#111', '#eee')).toBe(true);
    api.removeAuthCallbackListener();
    api.removeUpdateStatusListener();
    expect(shell.calls).toEqual([]);
  });

  it('has exactly the twenty-six operations and cannot be changed', () => {
    const { api } = setup();
    expect(Object.keys(api)).toHaveLength(26);
    expect(Object.values(api).every((op) => typeof op === 'function')).toBe(true);
    expect(Object.isFrozen(api)).toBe(true);
  });
});

describe('events and updates', () => {
  it('onAuthCallback listens for auth-callback and hands each payload to the callback', async () => {
    const { shell, api } = setup();
    const callback = vi.fn();
    api.onAuthCallback(callback);
    expect(shell.calls).toHaveLength(1);
    const { cmd, args } = shell.calls[0];
    expect(cmd).toBe('plugin:event|listen');
    expect(args).toEqual({ event: 'auth-callback', target: { kind: 'Any' }, handler: expect.any(Number) });
    shell.emit('auth-callback', { code: 'abc' });
    shell.emit('other-event', 1);
    shell.emit('auth-callback', 'second');
    expect(callback.mock.calls).toEqual([[{ code: 'abc' }], ['second']]);
  });

  it('onPresentationClosed calls back only for the presentation window closing', () => {
    const { shell, api } = setup();
    const callback = vi.fn();
    api.onPresentationClosed(callback);
    expect(shell.calls[0].args).toEqual({ event: 'window-closed', target: { kind: 'Any' }, handler: expect.any(Number) });
    shell.emit('window-closed', { label: 'oauth' });
    shell.emit('window-closed', { label: 'presentation' });
    shell.emit('window-closed', null);
    expect(callback).toHaveBeenCalledTimes(1);
  });

  it('onUpdateStatus starts a check with the callback each time', () => {
    const { hooks, api } = setup();
    api.onUpdateStatus(() => {}); // no check registered: nothing happens
    const check = vi.fn();
    hooks.checkForUpdate = check;
    const callback = vi.fn();
    api.onUpdateStatus(callback);
    api.onUpdateStatus(callback);
    expect(check).toHaveBeenCalledTimes(2);
    expect(check).toHaveBeenCalledWith(callback);
  });

  it('installUpdate installs the pending update, if any', () => {
    const { hooks, api } = setup();
    api.installUpdate(); // nothing pending
    const install = vi.fn(() => Promise.resolve());
    hooks.pendingUpdate = { version: '1.2.0', install };
    api.installUpdate();
    expect(install).toHaveBeenCalledTimes(1);
    const installAndRelaunch = vi.fn(() => Promise.resolve());
    hooks.pendingUpdate = { version: '1.2.0', install, installAndRelaunch };
    api.installUpdate();
    expect(installAndRelaunch).toHaveBeenCalledTimes(1);
    expect(install).toHaveBeenCalledTimes(1);
  });
});
