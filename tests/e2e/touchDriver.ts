// Fingers on the page through the browser's own touch input (Chromium's DevTools protocol), so the
// platform turns them into touch events, and taps into its compatibility mouse events and clicks,
// as a touch screen would. The page's context needs `hasTouch`.
import type { Page } from 'playwright-core';

export interface Finger { x: number; y: number }

export interface TouchDriver {
  /** Puts fingers down, or moves the ones that are down, to these points. */
  down(...fingers: Finger[]): Promise<void>;
  move(...fingers: Finger[]): Promise<void>;
  /** Lifts every finger (the protocol cannot lift only some: see `dispatchTouch`). */
  up(): Promise<void>;
  /** The platform cancels every touch, as a system gesture or an alert would. */
  cancel(): Promise<void>;
  tap(at: Finger): Promise<void>;
  /** A finger held still for `ms` before it lifts. */
  hold(at: Finger, ms: number): Promise<void>;
  /** One finger pressed at `from`, moved through each point of `path` in turn, lifted. */
  drag(from: Finger, ...path: Finger[]): Promise<void>;
}

export async function touchDriver(page: Page): Promise<TouchDriver> {
  const cdp = await page.context().newCDPSession(page);
  // Each call lists the fingers now on the glass (ids by position); the protocol presses, moves and
  // lifts fingers one by one against the previous list, and its touchEnd lifts them all.
  const send = async (type: 'touchStart' | 'touchMove' | 'touchEnd' | 'touchCancel', points: Finger[]) => {
    await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, id) => ({ x: p.x, y: p.y, id })) });
  };
  const driver: TouchDriver = {
    down: (...fingers) => send('touchStart', fingers),
    move: (...fingers) => send('touchMove', fingers),
    up: () => send('touchEnd', []),
    cancel: () => send('touchCancel', []),
    async tap(at) {
      await send('touchStart', [at]);
      await send('touchEnd', []);
    },
    async hold(at, ms) {
      await send('touchStart', [at]);
      await page.waitForTimeout(ms);
      await send('touchEnd', []);
    },
    async drag(from, ...path) {
      await send('touchStart', [from]);
      for (const p of path) await send('touchMove', [p]);
      await send('touchEnd', []);
    },
  };
  return driver;
}

/**
 * A touch event made in the page and sent to the element under the first finger listed (`touches`,
 * else `changed`): for sequences the protocol cannot play, such as lifting one of two fingers.
 * Such events bring no compatibility mouse events.
 */
export async function dispatchTouch(
  page: Page, type: 'touchstart' | 'touchmove' | 'touchend', touches: Finger[], changed: Finger[] = touches,
): Promise<void> {
  await page.evaluate(({ type, touches, changed }) => {
    const at = touches[0] ?? changed[0];
    const target = document.elementFromPoint(at.x, at.y)!;
    const make = (list: { x: number; y: number; id: number }[]) =>
      list.map((f) => new Touch({ identifier: f.id, target, clientX: f.x, clientY: f.y }));
    target.dispatchEvent(new TouchEvent(type, {
      bubbles: true, cancelable: true, touches: make(touches), changedTouches: make(changed),
    }));
  }, { type, touches: touches.map((f, id) => ({ ...f, id })), changed: changed.map((f, i) => ({ ...f, id: touches.length + i })) });
}
