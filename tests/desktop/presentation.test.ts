// The presentation window as the shell builds it for the page's commands, and the process lifetime with two
// windows: closing the main window leaves the program running until the presentation window closes too.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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
