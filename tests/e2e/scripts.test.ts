// Action scripts in the running page: a click runs a node's actions (one undo step), their notifications
// stack up and go, the node glows a while, and an interval action ticks on screen.
import { expect, test } from 'vitest';
import { openPage, shotPath } from './harness';
import { desktopInit } from './frame-shell-double';

const node = (id: string, text: string, extra: object = {}, children: object[] = []) => ({ id, text, children, ...extra });
const action = (trigger: object, script: object[]) => ({ id: 'act00001', name: 'Demo', enabled: true, trigger, script });

const opened = (root: object) =>
  desktopInit({ files: { '/p/scripts.twkm': { projectName: 'Scripts', root } }, last: { type: 'local', path: '/p/scripts.twkm' } });

test('a click runs the onClick action: the child appears, the notifications show and go, one undo takes it back', async () => {
  const root = node('root', 'Scripts', {}, [
    node('btn', 'Add a child', {
      actions: [action({ type: 'onClick' }, [
        { create: 'child', text: 'Spawned' },
        { notify: 'Spawned a child' },
        { notify: '="Children: " & COUNT(CHILDREN(SELF))' },
        { animate: 'glow' },
      ])],
    }),
  ]);
  const s = await openPage({ init: opened(root) });
  try {
    const { page } = s;
    const button = page.locator('[data-node-id="btn"]');
    await button.locator('.action-badge').waitFor({ timeout: 15_000 });
    await button.locator('.node-shape').click();

    await expect.poll(() => page.locator('.mind-map-node', { hasText: 'Spawned' }).count()).toBe(1);
    const toasts = page.locator('.action-notification-stack > .action-notification-toast');
    await expect.poll(() => toasts.allTextContents()).toEqual(['Spawned a child', 'Children: 1']);
    // The glow outlives the formula pass that follows the run (16 ms after it), and lasts 2 s from the run.
    await page.waitForTimeout(100);
    expect(await button.getAttribute('class')).toContain('formula-anim-glow');
    const look = await toasts.first().evaluate((el) => {
      const css = getComputedStyle(el);
      const stack = el.parentElement!.getBoundingClientRect();
      return { background: css.backgroundColor, color: css.color, bottomGap: innerHeight - stack.bottom, centre: stack.left + stack.width / 2 };
    });
    expect(look).toMatchObject({ background: 'rgba(245, 158, 11, 0.92)', color: 'rgb(0, 0, 0)', bottomGap: 60 });
    expect(Math.abs(look.centre - 640)).toBeLessThan(1);
    await page.waitForTimeout(300); // the entrance has played
    await page.screenshot({ path: shotPath('scripts-notifications') });

    // 4 s after the run the stack is gone.
    await expect.poll(() => toasts.count(), { timeout: 6_000 }).toBe(0);
    expect(await button.getAttribute('class')).not.toContain('formula-anim');

    await page.keyboard.press('Control+z');
    await expect.poll(() => page.locator('.mind-map-node', { hasText: 'Spawned' }).count()).toBe(0);
    expect(await page.locator('.mind-map-node').count()).toBe(2);
  } finally {
    await s.close();
  }
});

test('an interval action counts on screen', async () => {
  const root = node('root', 'Timer', {}, [
    node('counter', 'Ticks: 0', {
      actions: [action({ type: 'onInterval', interval: 200 }, [
        { increment: 'vars.n' },
        { set: 'text', value: '="Ticks: " & SELF.vars.n' },
      ])],
    }),
  ]);
  const s = await openPage({ init: opened(root) });
  try {
    const { page } = s;
    const counter = page.locator('[data-node-id="counter"]');
    const ticks = async () => Number(/Ticks: (\d+)/.exec((await counter.textContent()) ?? '')?.[1] ?? -1);
    await expect.poll(ticks, { timeout: 15_000 }).toBeGreaterThanOrEqual(2);
    const first = await ticks();
    await expect.poll(ticks).toBeGreaterThan(first);
    await page.screenshot({ path: shotPath('scripts-interval') });
  } finally {
    await s.close();
  }
});
