// An X server with two monitors side by side for the desktop tests: Xorg's dummy driver, whose outputs
// RandR turns on like real displays (Xvfb's single output cannot show GTK a second monitor).
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface TwoScreens {
  display: string;
  /** The primary monitor on the left, the second on its right. */
  primary: { x: number; y: number; width: number; height: number };
  second: { x: number; y: number; width: number; height: number };
  /** Runs an X client program on this server. */
  x(program: string, ...args: string[]): Promise<string>;
  stop(): Promise<void>;
}

const config = `
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1200
  EndSubSection
EndSection
`;

export const twoScreensAvailable = existsSync('/usr/lib/xorg/modules/drivers/dummy_drv.so');

export async function startTwoScreens(): Promise<TwoScreens> {
  const dir = await mkdtemp(join(tmpdir(), 'tw-xdummy-'));
  await writeFile(join(dir, 'xorg.conf'), config);
  // A display number nobody uses.
  let n = 140 + Math.floor(Math.random() * 200);
  while (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) n++;
  const display = `:${n}`;
  const server: ChildProcess = spawn('Xorg', [display, '-noreset', '-nolisten', 'tcp', '-config', join(dir, 'xorg.conf'),
    '-configdir', dir, '-logfile', join(dir, 'xorg.log')], { stdio: 'ignore' });
  const x = async (program: string, ...args: string[]) =>
    (await run(program, args, { env: { ...process.env, DISPLAY: display } })).stdout;
  const deadline = Date.now() + 20_000;
  for (;;) {
    try {
      await x('xrandr', '--current');
      break;
    } catch {
      if (Date.now() > deadline) throw new Error('the two-monitor X server did not start');
      await sleep(200);
    }
  }
  await x('xrandr', '--newmode', 'second', '68.00', '1280', '1328', '1360', '1440', '800', '803', '809', '816',
    '-hsync', '+vsync');
  await x('xrandr', '--addmode', 'DUMMY1', 'second');
  await x('xrandr', '--output', 'DUMMY0', '--mode', '1400x900', '--pos', '0x0', '--primary',
    '--output', 'DUMMY1', '--mode', 'second', '--pos', '1400x0');
  // The second output settles a moment after the change is made.
  for (;;) {
    if ((await x('xrandr', '--listmonitors')).startsWith('Monitors: 2')) break;
    if (Date.now() > deadline) throw new Error('the second monitor did not appear');
    await sleep(200);
  }
  await sleep(1000);
  return {
    display,
    primary: { x: 0, y: 0, width: 1400, height: 900 },
    second: { x: 1400, y: 0, width: 1280, height: 800 },
    x,
    async stop() {
      server.kill();
      await new Promise((r) => server.once('exit', r));
      await rm(dir, { recursive: true, force: true });
    },
  };
}
