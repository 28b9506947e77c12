// The real program saves, lists, loads and deletes a project through window.electronAPI.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';

describe('project files through the bridge', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
    await waitFor(() => app.run<boolean>('return document.readyState === "complete"'));
  });
  afterAll(async () => { await app?.stop(); });

  it('saves, lists, loads and deletes a project', async () => {
    const result = await app.runAsync<any>(`
      const api = window.electronAPI;
      const data = { projectName: 'Desk Test', root: { id: 'root', text: 'Central Topic', children: [] }, relationships: [], boundaries: [], manualPositions: {}, anchorOverrides: {}, cloudSync: true, version: 1 };
      const path = await api.saveProject(null, data);
      const list = await api.listProjects();
      const loaded = await api.loadProject(path);
      const lastSaved = await api.saveLastProject({ type: 'local', path });
      const last = await api.getLastProject();
      let badArgs; try { await window.__TW_SHELL__.invoke('write_file', { args: { data: 'x' } }); } catch (e) { badArgs = e; }
      const deleted = await api.deleteProject(path);
      const after = await api.listProjects();
      return { path, list, loaded, deleted, after, lastSaved, last, badArgs, data };
    `);
    expect(result.path).toBe(join(app.home, 'Documents', 'Tarnwick MindMaps', 'Desk Test.twkm'));
    expect(result.list.map((e: any) => e.name)).toContain('Desk Test');
    expect(result.loaded.path).toBe(result.path);
    expect(result.loaded.data).toEqual(result.data);
    expect(result.deleted).toBe(true);
    expect(result.after).toEqual([]);
    expect(result.lastSaved).toBe(true);
    expect(result.last).toEqual({ type: 'local', path: result.path });
    expect(result.badArgs).toBe('invalid args `args` for command `write_file`: missing field `filePath`');
    expect(existsSync(result.path)).toBe(false);
  });
});
