// Presenting with two monitors: the presentation window opens on the one that is not primary, covers it
// and has no frame, while the main window stays where it is.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';
import { startTwoScreens, twoScreensAvailable, type TwoScreens } from './twoScreens';

describe.skipIf(!twoScreensAvailable)('presenting on a second monitor', () => {
  let screens: TwoScreens;
  let app: Desktop;
  let main = '';
  const press = (key: string) =>
    app.run('window.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], bubbles: true })); return null;', key);

  beforeAll(async () => {
    screens = await startTwoScreens();
    app = await startDesktop({ env: { DISPLAY: screens.display } });
    main = await app.currentWindow();
    await waitFor(() => app.run<boolean>('return !!document.querySelector(".mind-map-node[data-node-id=root]");'));
  });
  afterAll(async () => {
    await app?.stop();
    await screens?.stop();
  });

  it('F5 opens the window full screen on the second monitor, undecorated, showing the map at once', async () => {
    await press('Tab');
    await waitFor(() => app.run<boolean>('return document.querySelectorAll(".mind-map-node").length === 2;'));
    await press('F5');
    const presentation = await waitFor(async () => (await app.windowHandles()).find((h) => h !== main));
    await app.switchTo(presentation);
    await waitFor(() => app.run<boolean>('return document.querySelectorAll(".presentation-canvas .mind-map-node").length === 2;'));
    const { x, y, width, height } = screens.second;
    await waitFor(async () => {
      const r = await app.windowRect();
      return r.x === x && r.y === y && r.width === width && r.height === height;
    });
    expect(await app.run<number[]>('return [window.innerWidth, window.innerHeight];')).toEqual([width, height]);
    // GTK tells the X server through the Motif hints that the window has no decorations.
    const tree = await screens.x('xwininfo', '-root', '-tree');
    const line = tree.split('\n').find((l) => l.includes(`${width}x${height}+${x}+${y}`) && l.includes('Presentation'));
    expect(line, tree).toBeDefined();
    const hints = await screens.x('xprop', '-id', line!.trim().split(' ')[0], '_MOTIF_WM_HINTS');
    expect(hints).toMatch(/= 0x2, 0x0, 0x0/);
    await new Promise((r) => setTimeout(r, 600));
    await app.screenshot(join(process.cwd(), 'test-results', 'desktop-presentation-second-monitor.png'));

    await app.switchTo(main);
    const mainRect = await app.windowRect();
    expect(mainRect.x).toBeLessThan(screens.primary.width);
  });
});
