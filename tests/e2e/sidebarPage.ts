// Opens a project in the desktop build of the page (through the shell double) for the sidebar and editor
// tests, selects nodes, opens the sidebar and reads back what a save writes.
import type { Page } from 'playwright-core';
import { openPage, type Session } from './harness';
import { desktopInit } from './frame-shell-double';

export const node = (id: string, text: string, extra: object = {}, children: object[] = []) => ({ id, text, children, ...extra });
export const path = '/p/side.twkm';

export async function openProject(root: object, extra: object = {}): Promise<Session> {
  const s = await openPage({
    init: desktopInit({ files: { [path]: { projectName: 'Side', root, ...extra } }, last: { type: 'local', path } }),
    // Tall enough for the whole sidebar above the minimap.
    viewport: { width: 1280, height: 1900 },
  });
  await s.page.waitForSelector('.mind-map-node[data-node-id="a"]', { timeout: 15_000 });
  return s;
}

/** Selects a node and opens the sidebar from the toolbar. */
export async function openSidebarOn(page: Page, id: string): Promise<void> {
  // Near the top edge, a quarter in: the middle of an image node is its upload button, and an edge end of
  // the selected node may sit in the middle of a side.
  const shape = page.locator(`.mind-map-node[data-node-id="${id}"] .node-shape`).first();
  const box = (await shape.boundingBox())!;
  await page.mouse.click(box.x + box.width / 4, box.y + 3);
  await page.locator(`.mind-map-node.node-selected[data-node-id="${id}"]`).waitFor();
  if (await page.locator('.sidebar').count() === 0) await page.click('.toolbar-btn[title="Properties"]');
  await page.locator('.sidebar-content').waitFor();
  // The panel slides in; a press during that could land beside its target.
  await page.waitForFunction(() => !!document.querySelector('.sidebar')?.getAnimations().every((a) => a.playState === 'finished'));
}

interface Stored { id: string; text: string; children: Stored[]; [k: string]: any }

/** Saves with Ctrl+S (focus on the page body) and answers the tree the page wrote. */
export async function storedTree(page: Page): Promise<Stored> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const before = await page.evaluate(() => (window as any).__tw.calls.length as number);
  await page.keyboard.press('Control+s');
  await page.waitForFunction((n) => (window as any).__tw.calls.slice(n).some((c: any) => c.cmd === 'save_project'), before);
  return (await savedProject(page)).root;
}

/** The project data of the last save. */
export async function savedProject(page: Page): Promise<{ root: Stored; boundaries: { nodeIds: string[] }[] }> {
  return page.evaluate(() => (window as any).__tw.calls.filter((c: any) => c.cmd === 'save_project').pop().args.args.data);
}

export const find = (t: Stored, id: string): Stored | null =>
  t.id === id ? t : t.children.reduce<Stored | null>((hit, c) => hit ?? find(c, id), null);

