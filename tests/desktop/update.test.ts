// The update of the real program against the service stand-in: its feed offers a newer version whose
// package is signed with a key made here (the build's update key is its public half). The program runs
// from a folder of its own, since installing replaces the program file. The package is a small script
// standing in for the new program: it writes down the arguments it was started with. An install that
// cannot write the new program file shows its failure in the notice and leaves the program as it was.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { generateKeyPairSync, sign } from 'node:crypto';
import { chmod, copyFile, mkdir, mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';
import { buildForStandIn, root } from './standInBuild';
import { startStandIn, type StandIn } from '../service/standIn';

const notice = '.update-notification';
const newProgram = '#!/bin/sh\nprintf \'%s\\n\' "$@" > "$HOME/relaunched-with"\n';
let service: StandIn;
let folder: string;
let installed: string;

beforeAll(async () => {
  service = await startStandIn();
  const keys = generateKeyPairSync('ed25519');
  const publicKey = Buffer.from(keys.publicKey.export({ format: 'jwk' }).x!, 'base64url').toString('base64');
  const built = await buildForStandIn(service.url, { updatePubkey: publicKey });
  folder = await mkdtemp(join(tmpdir(), 'tw-update-'));
  installed = join(folder, 'bin', 'tarnwick-mindmap');
  await mkdir(join(folder, 'bin'));
  await copyFile(built, installed);
  await chmod(installed, 0o755);

  service.downloads.set('tarnwick-mindmap-1.1.0', newProgram);
  service.downloads.set('latest.json', JSON.stringify({
    version: '1.1.0',
    notes: 'A newer build',
    pub_date: '2026-12-01T00:00:00Z',
    platforms: {
      'linux-x86_64': {
        url: `${service.url}/downloads/tarnwick-mindmap-1.1.0`,
        signature: sign(null, Buffer.from(newProgram), keys.privateKey).toString('base64'),
      },
    },
  }));
}, 900_000);

afterAll(async () => {
  await service?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

/** Waits for the notice of the offered version's verified download. */
const ready = (d: Desktop) =>
  waitFor(() => d.run<boolean>(`return document.querySelector('${notice}')?.textContent.includes('v1.1.0 ready')`), 60_000);
/** Lets the window paint the notice and its entrance animation end before it is captured. */
const paint = (d: Desktop) =>
  d.runAsync('await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))); await new Promise((ok) => setTimeout(ok, 1000));');
const restart = (d: Desktop) => d.run(`document.querySelector('${notice} .update-install-btn').click()`);

test('an install that fails shows "Update failed", and the program goes on as it was', async () => {
  const oldProgram = await readFile(installed);
  // A folder where the new program file is written beside the old one before it is renamed into place.
  const blocker = `${installed}.part`;
  await mkdir(blocker);
  const d = await startDesktop({ program: installed });
  try {
    await ready(d);
    await restart(d);
    await waitFor(() => d.run<boolean>(`return document.querySelector('${notice}')?.textContent.includes('Update failed')`), 30_000);
    await paint(d);
    await d.screenshot(join(root, 'test-results', 'desktop-update-install-failed.png'));
    expect(await d.run('return document.querySelector(".toolbar") !== null')).toBe(true);
    expect(await Promise.race([d.exited, Promise.resolve('running')])).toBe('running');
    expect((await readFile(installed)).equals(oldProgram)).toBe(true);
  } finally {
    await d.stop();
    await rm(blocker, { recursive: true, force: true });
  }
});

test('"Restart to update" puts the verified package in place of the program, starts it with the same arguments and ends the old program', async () => {
  const oldProgram = await readFile(installed);
  const downloads = service.count('GET', '/downloads/tarnwick-mindmap-1.1.0');
  const d = await startDesktop({ program: installed });
  try {
    await ready(d);
    expect(service.count('GET', '/downloads/tarnwick-mindmap-1.1.0')).toBe(downloads + 1);
    // Downloaded and verified, but nothing replaces the program while the user works.
    expect((await readFile(installed)).equals(oldProgram)).toBe(true);
    await paint(d);
    await d.screenshot(join(root, 'test-results', 'desktop-update-ready.png'));

    await restart(d);
    expect(await d.exited).toEqual({ code: 0, signal: null });
    const relaunched = join(d.home, 'relaunched-with');
    expect(await waitFor(() => readFile(relaunched, 'utf8').catch(() => ''), 30_000)).toBe('--automation\n');
    expect(await readFile(installed, 'utf8')).toBe(newProgram);
    expect((await stat(installed)).mode & 0o777).toBe(0o755);
  } finally {
    await d.stop();
  }
});
