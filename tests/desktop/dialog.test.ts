// The native dialogs as the page reaches them, answered from a file under --automation.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { appendFile, mkdtemp, rm, writeFile } from 'node:fs/promises';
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

  it('refuses ill-typed dialog options with a clear text', async () => {
    const r = await app.runAsync(`
      try { return await window.__TW_SHELL__.invoke('plugin:dialog|save', { options: { title: 5 } }); }
      catch (e) { return { error: e }; }`);
    expect(r).toEqual({ error: 'invalid dialog options: `title` must be a string' });
  });
});
