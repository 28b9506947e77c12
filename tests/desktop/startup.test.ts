// Start-up failures: without a display the shell cannot be built, and the program stops with code 101.
import { describe, expect, it } from 'vitest';
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { programPath } from './driver';

describe('start-up', () => {
  it('stops with 101 and "error running app" when no display can be opened', async () => {
    const home = await mkdtemp(join(tmpdir(), 'tw-nodisplay-'));
    const env: NodeJS.ProcessEnv = { PATH: process.env.PATH, HOME: home, XDG_CONFIG_HOME: join(home, '.config') };
    const child = spawn(programPath, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += String(d)));
    const code = await new Promise<number | null>((ok) => child.once('exit', ok));
    expect(code).toBe(101);
    expect(stderr.trim().split('\n')).toHaveLength(1);
    expect(stderr).toContain('error running app: failed to initialize GTK: cannot open display');
    // Nothing ran: no window, so no setup step and no workspace folder.
    expect(existsSync(join(home, 'Documents', 'Tarnwick MindMaps'))).toBe(false);
    await rm(home, { recursive: true, force: true });
  });
});
