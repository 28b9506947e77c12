// The real program under Xvfb: its page comes from the embedded assets, commands round-trip through the
// shell's channel, the access rules hold, and it ends cleanly when its window closes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';

// Sends one command through the shell's internals object; answers {ok, v} or {ok: false, e}.
const invokeBody = `
  const [cmd, args] = arguments;
  try { return { ok: true, v: await window.__TW_SHELL__.invoke(cmd, args) }; }
  catch (e) { return { ok: false, e }; }`;

type Answer = { ok: boolean; v?: unknown; e?: unknown };

describe('desktop program', () => {
  let app: Desktop;
  const invoke = (cmd: string, args?: unknown) => app.runAsync<Answer>(invokeBody, cmd, args);

  beforeAll(async () => {
    app = await startDesktop();
    await waitFor(() => app.run<boolean>('return document.readyState === "complete"'));
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('loads its page from the embedded assets on the private origin', async () => {
    expect(await app.url()).toBe('twapp://localhost/index.html');
    const page = await app.run<{ title: string; scripts: string[]; resources: string[]; lang: string }>(`
      return {
        title: document.title,
        lang: document.documentElement.lang,
        scripts: [...document.scripts].map((s) => s.src),
        resources: performance.getEntriesByType('resource').map((r) => r.name),
      };`);
    expect(page.title).toBe('Tarnwick — Mind Map');
    expect(page.lang).toBe('en');
    expect(page.scripts.length).toBeGreaterThan(0);
    for (const src of [...page.scripts, ...page.resources]) expect(src).toMatch(/^twapp:\/\/localhost\//);
    // The served page carries the policy header, which forbids inline scripts.
    const inline = await app.runAsync<boolean>(`
      const s = document.createElement('script');
      window.__inlineRan = false;
      s.textContent = 'window.__inlineRan = true';
      document.head.appendChild(s);
      await new Promise((r) => setTimeout(r, 50));
      return window.__inlineRan;`);
    expect(inline).toBe(false);
  });

  it('renders the application root and looks right', async () => {
    await waitFor(() => app.run<boolean>('return document.getElementById("root").children.length > 0'));
    await new Promise((r) => setTimeout(r, 1000)); // fonts and first layout
    await app.screenshot(join(process.cwd(), 'test-results', 'desktop-main.png'));
  });

  it('offers the frozen internals object and the bridge from the first statement', async () => {
    const seen = await app.run<Record<string, unknown>>(`
      const s = window.__TW_SHELL__;
      return {
        frozen: Object.isFrozen(s),
        keys: Object.keys(s).sort(),
        bridge: typeof window.electronAPI,
      };`);
    expect(seen).toEqual({ frozen: true, keys: ['invoke', 'transformCallback'], bridge: 'object' });
  });

  it('answers an application command', async () => {
    const answer = await invoke('get_workspace_path', {});
    expect(answer).toEqual({ ok: true, v: join(app.home, 'Documents', 'Tarnwick MindMaps') });
    expect(await app.runAsync('return await window.electronAPI.getWorkspacePath()')).toBe(answer.v);
  });

  it('creates the workspace folder at start-up', () => {
    const folder = join(app.home, 'Documents', 'Tarnwick MindMaps');
    expect(existsSync(folder) && statSync(folder).isDirectory()).toBe(true);
  });

  it('answers unknown and malformed commands with their texts', async () => {
    for (const name of ['no_such_command', 'Get_workspace_path', 'get_workspace_path ']) {
      expect(await invoke(name, {})).toEqual({ ok: false, e: `Command ${name} not found` });
    }
    expect(await invoke('delete_project', 5)).toEqual({
      ok: false,
      e: 'invalid args `filePath` for command `delete_project`: command delete_project missing required key filePath',
    });
  });

  it('refuses plug-in commands outside the access table', async () => {
    for (const name of ['plugin:fs|write_file', 'plugin:window|set_title', 'plugin:opener|open_path', 'plugin:made-up|x',
      'plugin:dialog|nothing']) {
      expect(await invoke(name, {})).toEqual({ ok: false, e: `Command ${name} not allowed by ACL` });
    }
    // Admitted, but the opener's scope has no file URLs.
    const opened = await invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' });
    expect(opened.ok).toBe(false);
  });

  it('delivers events to a listener registered through the channel', async () => {
    const got = await app.runAsync<unknown>(`
      const s = window.__TW_SHELL__;
      const heard = new Promise((resolve) => {
        const handler = s.transformCallback((message) => resolve(message));
        s.invoke('plugin:event|listen', { event: 'tw-test', target: { kind: 'Any' }, handler }).then((id) => {
          window.__listenerId = id;
          return s.invoke('plugin:event|emit', { event: 'tw-test', payload: { n: 7 } });
        });
      });
      return await heard;`);
    const id = await app.run<number>('return window.__listenerId');
    expect(got).toEqual({ event: 'tw-test', id, payload: { n: 7 } });
  });

  it('refuses messages that do not come from its own page', async () => {
    // A frame of the page's own origin posts straight to the message handler, from inside the frame (the
    // page's policy would stop an inline script of the frame; WebDriver's frame switch runs it there).
    await app.run(`
      const frame = document.createElement('iframe');
      frame.id = 'tw-test-frame';
      frame.srcdoc = '<p>frame</p>';
      document.body.appendChild(frame);
      return null;`);
    await waitFor(() => app.run<boolean>('const f = document.getElementById("tw-test-frame"); return f.contentDocument?.readyState === "complete"'));
    await app.switchToFrame(0);
    const fromFrame = await app.runAsync<{ top: boolean; internals: string; answer: string }>(`
      const answer = await window.webkit.messageHandlers.tw_shell.postMessage(
        JSON.stringify({ cmd: 'get_workspace_path', args: {}, window: 'main', key: 'guess' }));
      return { top: window.top === window, internals: typeof window.__TW_SHELL__, answer };`);
    await app.switchToFrame(null);
    await app.run('document.getElementById("tw-test-frame").remove(); return null;');
    expect(fromFrame.top).toBe(false); // it really ran in the frame
    expect(fromFrame.internals).toBe('undefined'); // the internals are injected into the top frame only
    expect(JSON.parse(fromFrame.answer)).toEqual({ ok: false, error: 'Command get_workspace_path not allowed by ACL' });
    // A forged message in the page itself (no window key) is refused too.
    const forged = await app.runAsync<string>(`
      return await window.webkit.messageHandlers.tw_shell.postMessage(
        JSON.stringify({ cmd: 'get_workspace_path', args: {}, window: 'main', key: 'guess' }));`);
    expect(JSON.parse(forged)).toEqual({ ok: false, error: 'Command get_workspace_path not allowed by ACL' });
  });

  it('does not leave its origin', async () => {
    await app.run('location.href = "data:text/html,<p>elsewhere</p>"; return null;');
    await new Promise((r) => setTimeout(r, 500));
    expect(await app.url()).toBe('twapp://localhost/index.html');
  });

  it('exits with code 0 when its window closes', async () => {
    await app.closeWindow();
    const exit = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r('still running'), 10_000))]);
    expect(exit).toEqual({ code: 0, signal: null });
  });
});
