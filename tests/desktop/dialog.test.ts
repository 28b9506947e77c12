// The native dialogs as the page reaches them, answered from a file under --automation.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { appendFile, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';

describe('native dialogs under automation', () => {
  let app: Desktop;
  let dir: string;
  let answers: string;

  beforeAll(async () => {
    dir = await mkdtemp(join(tmpdir(), 'tw-dialog-'));
    answers = join(dir, 'answers.txt');
    await writeFile(answers, '/tmp/chosen/Plan.twkm\n\n');
    app = await startDesktop({ env: { TW_TEST_DIALOG_ANSWERS: answers } });
    await waitFor(() => app.run<boolean>('return document.readyState === "complete"'));
  });
  afterAll(async () => {
    await app?.stop();
    await rm(dir, { recursive: true, force: true });
  });

  it('answers the chosen path, null when cancelled, and reads lines added later', async () => {
    const api = 'window.electronAPI';
    expect(await app.runAsync(`return await ${api}.saveDialog()`)).toBe('/tmp/chosen/Plan.twkm');
    expect(await app.runAsync(`return await ${api}.openDialog()`)).toBeNull(); // the empty line
    expect(await app.runAsync(`return await ${api}.exportDialog('Plan')`)).toBeNull(); // nothing left
    await appendFile(answers, '/tmp/chosen/Other.json\n');
    expect(await app.runAsync(`return await ${api}.openDialog()`)).toBe('/tmp/chosen/Other.json');
  });

  it('appends the chosen filter\'s extension to a bare name, asking before it replaces that file', async () => {
    await writeFile(join(dir, 'Existing.twkm'), '{}');
    const save = () => app.runAsync<string | null>('return await window.electronAPI.saveDialog()');
    await appendFile(answers, `${dir}/Notes\n${dir}/Existing\nkeep\n${dir}/Other\n${dir}/Existing\nreplace\n`);
    expect(await save()).toBe(`${dir}/Notes.twkm`);
    // Not replaced: the chooser comes back, and the next name is taken.
    expect(await save()).toBe(`${dir}/Other.twkm`);
    expect(await save()).toBe(`${dir}/Existing.twkm`);

    // Saving a new project under a bare name with Ctrl+S: the file has the extension, so the listing shows it.
    const workspace = await app.runAsync<string>('return await window.electronAPI.getWorkspacePath()');
    await appendFile(answers, `${workspace}/Quarterly plan\n`);
    await app.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }))`);
    await waitFor(() => app.run<boolean>('const t = document.querySelector(".toast"); return !!t && t.textContent === "Saved"'));
    expect(JSON.parse(await readFile(join(workspace, 'Quarterly plan.twkm'), 'utf8')).version).toBe(1);
    await app.screenshot(join(process.cwd(), 'test-results', 'desktop-save-bare-name.png'));
    // The entry's keys come in the record's own order (read in the page: WebDriver does not keep key order).
    const listed = await app.runAsync<{ names: string[]; keys: string[] }>(`
      const list = await window.electronAPI.listProjects();
      return { names: list.map((p) => p.name), keys: Object.keys(list[0]) };`);
    expect(listed.names).toContain('Quarterly plan');
    expect(listed.keys).toEqual(['name', 'path', 'modified', 'cloudProjectId', 'cloudSync']);
  });

  it('holds commands sent while a dialog is open until it closes, and answers them in order', async () => {
    await appendFile(answers, `${dir}/Ordered.twkm\n`);
    const order = await app.runAsync<string[]>(`
      // All three through the internals object, so each answer takes the same steps to its promise.
      const { invoke } = window.__TW_SHELL__;
      const order = [];
      const dialog = invoke('plugin:dialog|save', { options: {} }).then(() => order.push('dialog'));
      const path = invoke('get_workspace_path', {}).then(() => order.push('workspace'));
      const list = invoke('list_projects', {}).then(() => order.push('listing'));
      await Promise.all([dialog, path, list]);
      return order;`);
    expect(order).toEqual(['dialog', 'workspace', 'listing']);
  });

  it('refuses ill-typed dialog options with a clear text', async () => {
    const r = await app.runAsync(`
      try { return await window.__TW_SHELL__.invoke('plugin:dialog|save', { options: { title: 5 } }); }
      catch (e) { return { error: e }; }`);
    expect(r).toEqual({ error: 'invalid dialog options: `title` must be a string' });
  });
});
