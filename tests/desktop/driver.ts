// Starts the desktop program with automation on and drives its main window through WebKitWebDriver.
// The test starts the program itself (the driver attaches with --target), so it owns the process and sees
// how it ends.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const programPath = process.env.TW_PROGRAM ?? join(process.cwd(), 'build', 'tarnwick-mindmap');
const driverPath = '/usr/bin/WebKitWebDriver';

async function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => ok(port));
    });
  });
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface Exit {
  code: number | null;
  signal: NodeJS.Signals | null;
}

export interface Desktop {
  home: string;
  pid: number;
  /** Resolves when the program ends. */
  exited: Promise<Exit>;
  /** When the program was started (ms since 1970) and what it has written to its standard error so far. */
  startedAt: number;
  stderr(): string;
  /** Runs a function body in the page; its return value comes back. */
  run<T = unknown>(body: string, ...args: unknown[]): Promise<T>;
  /** Runs an async function body (may await) in the page and returns what it returns. */
  runAsync<T = unknown>(body: string, ...args: unknown[]): Promise<T>;
  url(): Promise<string>;
  title(): Promise<string>;
  /** The browsing contexts (windows) the driver sees, and switching between them. */
  windowHandles(): Promise<string[]>;
  currentWindow(): Promise<string>;
  switchTo(handle: string): Promise<void>;
  /** Runs later scripts inside the page's frame of that index (WebDriver's frame switch); null: the top page. */
  switchToFrame(index: number | null): Promise<void>;
  /** The current window's place and size on the screen. */
  windowRect(): Promise<{ x: number; y: number; width: number; height: number }>;
  navigate(url: string): Promise<unknown>;
  screenshot(path: string): Promise<void>;
  /** Closes the main window the way its close button does. */
  closeWindow(): Promise<void>;
  /** Ends the session, the driver and (if still running) the program. */
  stop(): Promise<void>;
}

export interface StartOptions {
  /** Files to create in the fresh home folder before start, relative path -> content ('' folder when ending in /). */
  files?: Record<string, string>;
  /** Extra environment of the program. */
  env?: Record<string, string>;
  /** Another build of the program (default: programPath). */
  program?: string;
  /** An existing home folder to start in (a restart); it is left in place at stop. */
  home?: string;
}

export async function startDesktop(options: StartOptions = {}): Promise<Desktop> {
  if (!process.env.DISPLAY) throw new Error('no X display: run the desktop tests under xvfb-run');
  const home = options.home ?? (await mkdtemp(join(tmpdir(), 'tw-desktop-')));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    ...options.env,
  };
  for (const [rel, content] of Object.entries(options.files ?? {})) {
    const path = join(home, rel);
    if (rel.endsWith('/')) {
      await mkdir(path, { recursive: true });
    } else {
      await mkdir(join(path, '..'), { recursive: true });
      await writeFile(path, content);
    }
  }

  const inspectorPort = await freePort();
  const startedAt = Date.now();
  const program: ChildProcess = spawn(options.program ?? programPath, ['--automation'], {
    env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  program.stderr?.on('data', (d) => (stderr += String(d)));
  const exited = new Promise<Exit>((ok) => program.once('exit', (code, signal) => ok({ code, signal })));
  let ended = false;
  void exited.then(() => (ended = true));

  const driverPort = await freePort();
  const driver = spawn(driverPath, [`--port=${driverPort}`, `--target=127.0.0.1:${inspectorPort}`], {
    stdio: ['ignore', 'ignore', 'ignore'],
  });
  const base = `http://127.0.0.1:${driverPort}`;

  // Every call has a time limit, so a driver that stops answering fails the test with the call's name
  // instead of holding it until the hook's time-out.
  async function call(method: string, path: string, body?: unknown, timeoutMs = 60_000): Promise<unknown> {
    const response = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    }).catch((e: unknown) => {
      throw new Error(`WebDriver ${method} ${path}: ${String(e)}`);
    });
    const json = (await response.json()) as { value: unknown };
    if (!response.ok) {
      const v = json.value as { error?: string; message?: string };
      throw new Error(`WebDriver ${method} ${path}: ${v?.error}: ${v?.message}`);
    }
    return json.value;
  }

  // The driver and the program's inspector server take a moment to listen.
  let sessionId = '';
  const deadline = Date.now() + 60_000;
  for (;;) {
    if (ended) throw new Error('the program ended during start-up:\n' + stderr);
    try {
      const value = (await call(
        'POST',
        '/session',
        { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {} } } },
        15_000,
      )) as { sessionId: string };
      sessionId = value.sessionId;
      break;
    } catch (e) {
      if (Date.now() > deadline) {
        driver.kill();
        program.kill();
        throw new Error('could not start a WebDriver session: ' + String(e) + '\n' + stderr);
      }
      await sleep(50); // short, so start-up figures measure the program rather than this wait
    }
  }
  const s = `/session/${sessionId}`;

  const desktop: Desktop = {
    home,
    pid: program.pid ?? 0,
    exited,
    startedAt,
    stderr: () => stderr,
    run: async <T>(body: string, ...args: unknown[]) => (await call('POST', `${s}/execute/sync`, { script: body, args })) as T,
    runAsync: async <T>(body: string, ...args: unknown[]) => {
      const script =
        'const done = arguments[arguments.length - 1];' +
        `(async function () { ${body} }).apply(null, Array.prototype.slice.call(arguments, 0, -1))` +
        '.then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: e instanceof Error ? e.message : e }));';
      const r = (await call('POST', `${s}/execute/async`, { script, args })) as { ok: boolean; v?: T; e?: unknown };
      if (!r.ok) throw new Error('page error: ' + JSON.stringify(r.e));
      return r.v as T;
    },
    url: async () => (await call('GET', `${s}/url`)) as string,
    title: async () => (await call('GET', `${s}/title`)) as string,
    windowHandles: async () => (await call('GET', `${s}/window/handles`)) as string[],
    currentWindow: async () => (await call('GET', `${s}/window`)) as string,
    async switchTo(handle: string) {
      await call('POST', `${s}/window`, { handle });
    },
    async switchToFrame(index: number | null) {
      await call('POST', `${s}/frame`, { id: index });
    },
    windowRect: async () => (await call('GET', `${s}/window/rect`)) as { x: number; y: number; width: number; height: number },
    navigate: (url: string) => call('POST', `${s}/url`, { url }),
    async screenshot(path: string) {
      const data = (await call('GET', `${s}/screenshot`)) as string;
      await mkdir(join(path, '..'), { recursive: true });
      await writeFile(path, Buffer.from(data, 'base64'));
    },
    async closeWindow() {
      await call('DELETE', `${s}/window`);
    },
    async stop() {
      await call('DELETE', s).catch(() => undefined);
      driver.kill();
      if (!ended) {
        program.kill();
        await exited;
      }
      if (options.home) return;
      // The web engine's helper processes may still be writing their caches for a moment.
      await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
  return desktop;
}

/** Waits until check() returns a truthy value (polling). */
export async function waitFor<T>(
  check: () => Promise<T | undefined | null | false>,
  timeoutMs = 15_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check().catch(() => undefined);
    if (value) return value as T;
    if (Date.now() > deadline) throw new Error('timed out waiting');
    await sleep(100);
  }
}
