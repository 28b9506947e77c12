// The presentation window as the shell builds it for the page's commands, and the process lifetime with two
// windows: closing the main window leaves the program running until the presentation window closes too.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';

const invokeBody = `
  const [cmd] = arguments;
  try { return { ok: true, v: await window.__TW_SHELL__.invoke(cmd, {}) }; }
  catch (e) { return { ok: false, e }; }`;

describe('presentation window', () => {
  let app: Desktop;
  let main = '';

  beforeAll(async () => {
    app = await startDesktop();
    await waitFor(() => app.run<boolean>('return document.readyState === "complete"'));
    main = await app.currentWindow();
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('opens once, on the presentation page, and a second open changes nothing', async () => {
    expect(await app.runAsync(invokeBody, 'open_presentation_window')).toEqual({ ok: true, v: null });
    const handles = await waitFor(async () => {
      const h = await app.windowHandles();
      return h.length === 2 ? h : undefined;
    });
    expect(await app.runAsync(invokeBody, 'open_presentation_window')).toEqual({ ok: true, v: null });
    await new Promise((r) => setTimeout(r, 500));
    expect((await app.windowHandles()).sort()).toEqual([...handles].sort());

    const presentation = handles.find((h) => h !== main)!;
    await app.switchTo(presentation);
    expect(await waitFor(async () => ((await app.url()).includes('present') ? app.url() : undefined))).toBe(
      'twapp://localhost/index.html?present=true',
    );
    const seen = await app.run<{ bridge: string; shell: string }>(
      'return { bridge: typeof window.electronAPI, shell: typeof window.__TW_SHELL__ };',
    );
    expect(seen).toEqual({ bridge: 'object', shell: 'object' });
    await app.switchTo(main);
  });

  it('answers quick opens with null and opens one window; a close sent at once closes it', async () => {
    // The window of the test above is closed first.
    await app.runAsync(invokeBody, 'close_presentation_window');
    await waitFor(async () => (await app.windowHandles()).length === 1);
    // Several at once, so that later ones arrive while the first is still being created.
    const opens = await app.runAsync(`
      const open = () => window.__TW_SHELL__.invoke('open_presentation_window', {}).then((v) => ({ v }), (e) => ({ e }));
      return await Promise.all(Array.from({ length: 6 }, open));`);
    expect(opens).toEqual(Array.from({ length: 6 }, () => ({ v: null })));
    await waitFor(async () => (await app.windowHandles()).length === 2);

    await app.runAsync(invokeBody, 'close_presentation_window');
    await waitFor(async () => (await app.windowHandles()).length === 1);
    const openThenClose = await app.runAsync(`
      const call = (cmd) => window.__TW_SHELL__.invoke(cmd, {}).then((v) => ({ v }), (e) => ({ e }));
      return await Promise.all([call('open_presentation_window'), call('close_presentation_window')]);`);
    expect(openThenClose).toEqual([{ v: null }, { v: null }]);
    // The close came after the open, so the window ends closed, whatever the machine's speed, and stays so.
    await waitFor(async () => (await app.windowHandles()).length === 1);
    await new Promise((r) => setTimeout(r, 1000));
    expect(await app.windowHandles()).toEqual([main]);
    // And it opens again afterwards, to be left open for the test below.
    expect(await app.runAsync(invokeBody, 'open_presentation_window')).toEqual({ ok: true, v: null });
    await waitFor(async () => (await app.windowHandles()).length === 2);
  });

  it('keeps running when the main window closes, and exits 0 with the last window', async () => {
    const presentation = (await app.windowHandles()).find((h) => h !== main)!;
    await app.closeWindow(); // the main window
    await new Promise((r) => setTimeout(r, 1000));
    const early = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r('running'), 100))]);
    expect(early).toBe('running');

    await app.switchTo(presentation);
    // The page asks for its own window to close; the answer may not arrive, as the page goes away with it.
    await app.run('setTimeout(() => window.__TW_SHELL__.invoke("close_presentation_window", {}), 200); return null;');
    const exit = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r('still running'), 10_000))]);
    expect(exit).toEqual({ code: 0, signal: null });
  });
});

describe('presenting from the main window', () => {
  let app: Desktop;
  let main = '';
  const press = (key: string) =>
    app.run('window.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], bubbles: true })); return null;', key);
  const commitEditor = () => app.run(`
    const editor = document.querySelector('.node-text-editing');
    editor.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    return null;`);
  const nodeCount = () => app.run<number>('return document.querySelectorAll(".mind-map-node").length;');

  beforeAll(async () => {
    app = await startDesktop();
    main = await app.currentWindow();
    await waitFor(() => app.run<boolean>('return !!document.querySelector(".mind-map-node[data-node-id=root]");'));
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('F5 shows the map full screen at once, follows an edit, and Escape there turns the mode off', async () => {
    await press('Tab'); // the user's map: a child besides the root
    await waitFor(async () => (await nodeCount()) === 2);
    await waitFor(() => app.run<boolean>('return !!document.querySelector(".node-text-editing");'));
    await commitEditor();
    await waitFor(() => app.run<boolean>('return !document.querySelector(".node-text-editing");'));
    await press('F5');
    const presentation = await waitFor(async () => (await app.windowHandles()).find((h) => h !== main));
    expect(await app.run<string>('return document.querySelector("[data-action=present]").title;')).toBe('Stop Presenting (F5)');

    await app.switchTo(presentation);
    // The map is there without any further change in the main window.
    await waitFor(async () => (await nodeCount()) === 2);
    expect(await app.run<string>('return document.querySelector(".presentation-title").textContent;')).toBe('');
    // Full screen on the display (1400 x 900 under the test's X server), without a frame.
    const screen = await app.run<{ w: number; h: number }>('return { w: screen.width, h: screen.height };');
    await waitFor(async () => {
      const r = await app.windowRect();
      return r.x === 0 && r.y === 0 && r.width === screen.w && r.height === screen.h;
    });
    expect(await app.run<number[]>('return [window.innerWidth, window.innerHeight];')).toEqual([screen.w, screen.h]);

    await app.switchTo(main);
    await press('Tab'); // an edit while presenting
    await waitFor(async () => (await nodeCount()) === 3);
    await app.switchTo(presentation);
    await waitFor(async () => (await nodeCount()) === 3);
    await new Promise((r) => setTimeout(r, 600)); // the new nodes' entrance
    await app.screenshot(join(process.cwd(), 'test-results', 'desktop-presentation.png'));

    // Pressed after the script returns: the window may be gone before its answer could be read.
    await app.run('setTimeout(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })), 100); return null;');
    await waitFor(async () => (await app.windowHandles()).length === 1);
    await app.switchTo(main);
    await waitFor(async () =>
      (await app.run<string>('return document.querySelector("[data-action=present]").title;')) === 'Present (F5)');
    // And F5 opens it again at once.
    await press('F5');
    await waitFor(async () => (await app.windowHandles()).length === 2);
    await press('F5');
    await waitFor(async () => (await app.windowHandles()).length === 1);
  });
});
