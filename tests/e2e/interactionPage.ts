// Opens the editor page as the desktop build sees it: a test double of the shell's internals object
// (from which the page builds its desktop bridge) records every command, so a test can read back what
// the page saved or opened.
import type { Page } from 'playwright-core';
import { openPage, type Session } from './harness';

export const shellDouble = `
(() => {
  const calls = [];
  const callbacks = new Map();
  let next = 1;
  const answers = {
    list_projects: [], save_project: '/tmp/tw-e2e/map.twkm', 'plugin:dialog|save': '/tmp/tw-e2e/map.twkm',
  };
  const invoke = (cmd, args) => {
    calls.push({ cmd, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
    return Promise.resolve(cmd in answers ? answers[cmd] : null);
  };
  Object.defineProperty(window, '__twCalls', { value: calls });
  window.__TW_SHELL__ = Object.freeze({
    invoke,
    transformCallback(cb) { const id = next++; callbacks.set(id, cb); return id; },
  });
})();
`;

export interface EditorPage extends Session {
  /** The commands the page sent, in order. */
  calls(): Promise<{ cmd: string; args: unknown }[]>;
}

export async function openEditor(viewport = { width: 1280, height: 800 }): Promise<EditorPage> {
  const s = await openPage({ init: shellDouble, viewport });
  await s.page.waitForSelector('.canvas-container .mind-map-node', { timeout: 15_000 });
  // The layout has run once the root has its box (its group is moved to the centre).
  await s.page.waitForFunction(() => !!document.querySelector('.mind-map-node[data-node-id="root"]'));
  return Object.assign(s, {
    calls: () => s.page.evaluate(() => (window as unknown as { __twCalls: { cmd: string; args: unknown }[] }).__twCalls),
  });
}

/** Client centre of a node's drawn shape. */
export async function nodeCentre(page: Page, id: string): Promise<{ x: number; y: number }> {
  const box = await page.locator(`.mind-map-node[data-node-id="${id}"] .node-shape`).first().boundingBox();
  if (!box) throw new Error(`node ${id} is not drawn`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

export function nodeIds(page: Page): Promise<string[]> {
  return page.$$eval('.mind-map-node', (els) => els.map((e) => e.getAttribute('data-node-id') ?? ''));
}

export function selectedId(page: Page): Promise<string | null> {
  return page.evaluate(() => document.querySelector('.mind-map-node.node-selected')?.getAttribute('data-node-id') ?? null);
}

/** The view: the pan is the scene box's translate(panX, panY), the zoom the scene group's scale(zoom). */
export async function viewOf(page: Page): Promise<{ zoom: number; panX: number; panY: number }> {
  const [pan, scale] = await page.evaluate(() => [
    (document.querySelector('.canvas-pan-zoom') as HTMLElement | null)?.style.transform ?? '',
    document.querySelector('.canvas-scene')?.getAttribute('transform') ?? '',
  ]);
  const p = /translate\(([-\d.e]+)px,\s*([-\d.e]+)px\)/.exec(pan);
  const z = /scale\(([-\d.e]+)\)/.exec(scale);
  if (!p || !z) throw new Error(`unexpected scene transform ${pan} ${scale}`);
  return { panX: Number(p[1]), panY: Number(p[2]), zoom: Number(z[1]) };
}

/** Saves with Ctrl+S and answers the project data the page sent. */
export async function savedProject(ed: EditorPage): Promise<{ root: TreeNode; relationships: { fromId: string; toId: string }[]; manualPositions: Record<string, { x: number; y: number }>; anchorOverrides: Record<string, { from?: number; to?: number }> }> {
  const before = (await ed.calls()).length;
  await ed.page.keyboard.press('Control+s');
  await ed.page.waitForFunction(
    (n) => (window as unknown as { __twCalls: { cmd: string }[] }).__twCalls.slice(n).some((c) => c.cmd === 'save_project'),
    before,
  );
  const call = (await ed.calls()).slice(before).find((c) => c.cmd === 'save_project')!;
  // The command's argument record travels as `args` ({ filePath, data }).
  const args = call.args as { args?: { data: never }; data?: never };
  return (args.args?.data ?? args.data)!;
}

/** Pixel positions agree within the width of a stroke and rounding. */
export function expectNear(actual: number, expected: number, tolerance = 2): void {
  if (!(Math.abs(actual - expected) <= tolerance)) {
    throw new Error(`expected ${actual} within ${tolerance} of ${expected}`);
  }
}

export interface TreeNode { id: string; text: string; children: TreeNode[] }
