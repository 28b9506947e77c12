// The desktop web view keeps the page's indexed database in the program's per-user data folder, across a
// restart: live collaboration keeps each cloud project's last agreed shared state there (one database per
// project, as y-indexeddb lays it out), so a project edited offline joins from it at the next start.
import { afterEach, expect, it } from 'vitest';
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';

let apps: Desktop[] = [];
let home = '';
afterEach(async () => {
  for (const app of apps) await app.stop();
  apps = [];
  await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

/** The program in the test's home folder, kept over its restart. */
async function start(): Promise<Desktop> {
  const app = await startDesktop({ home });
  apps.push(app);
  await waitFor(() => app.run<boolean>('return document.readyState === "complete"'));
  return app;
}

const openDatabase = `
  const db = await new Promise((ok, no) => {
    const r = indexedDB.open('tw-collab:probe', 1);
    r.onupgradeneeded = () => r.result.createObjectStore('updates', { autoIncrement: true });
    r.onsuccess = () => ok(r.result);
    r.onerror = () => no(r.error);
  });`;

/** Every file below a folder, as paths relative to it. */
async function filesUnder(dir: string): Promise<string[]> {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true }).catch(() => []);
  return entries.filter((e) => e.isFile()).map((e) => join(e.parentPath, e.name).slice(dir.length + 1));
}

it('a shared state written to the indexed database is there after a restart, under the user data folder', async () => {
  home = await mkdtemp(join(tmpdir(), 'tw-desktop-'));
  const first = await start();
  await first.runAsync(`${openDatabase}
    await new Promise((ok, no) => {
      const tx = db.transaction('updates', 'readwrite');
      tx.objectStore('updates').add(new Uint8Array([1, 2, 3]));
      tx.oncomplete = ok;
      tx.onerror = () => no(tx.error);
    });
    db.close();`);
  await first.stop();
  apps = [];

  const again = await start();
  const read = await again.runAsync<number[]>(`${openDatabase}
    const all = await new Promise((ok, no) => {
      const r = db.transaction('updates').objectStore('updates').getAll();
      r.onsuccess = () => ok(r.result);
      r.onerror = () => no(r.error);
    });
    db.close();
    return Array.from(all[0] ?? []);`);
  expect(read).toEqual([1, 2, 3]);
  const dataDir = join(home, '.local', 'share', 'com.tarnwick.mindmapapp');
  expect((await filesUnder(dataDir)).some((f) => /indexeddb/i.test(f))).toBe(true);
}, 90_000);
