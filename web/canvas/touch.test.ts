// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CanvasGestures } from './interaction';
import { recordingDoc } from '../../tests/support/testGestures';
import { longPressMs, type TouchInput, type TouchPoint } from './touch';
import { createViewStore } from './viewStore';
import { createNode } from '../document/tree';
import type { NodeAction } from '../document/records';

const clickAction: NodeAction = { id: 'act', name: 'Go', enabled: true, trigger: { type: 'onClick' }, script: [] };

function setup() {
  document.body.innerHTML = `
    <div class="canvas-container"><svg class="canvas-svg"><rect id="grid"></rect>
      <g class="mind-map-node" id="node-a"><rect id="body"></rect><g class="node-collapse-btn"><circle id="collapse"></circle></g></g>
    </svg></div>`;
  const root = createNode('Top', { id: 'top', children: [createNode('A', { id: 'a', actions: [clickAction] })] });
  const { calls, store } = recordingDoc(root, { top: { x: 0, y: 0, w: 200, h: 60 }, a: { x: 230, y: 0, w: 160, h: 42 } });
  const view = createViewStore();
  view.getState().setPan(600, 400);
  const g = new CanvasGestures(store, view, () => ({ left: 10, top: 20 }));
  const el = (id: string) => document.getElementById(id)!;
  const named = (name: string) => calls.filter((c) => c[0] === name);
  return { calls, named, view, g, t: g.touch, el };
}

const pt = (clientX: number, clientY: number): TouchPoint => ({ clientX, clientY });
function touch(target: Element, touches: TouchPoint[], changed: TouchPoint[] = touches, cancelable = true) {
  return {
    touches, changedTouches: changed, target, cancelable, prevented: false, stopped: false,
    preventDefault() { this.prevented = true; },
    stopPropagation() { this.stopped = true; },
  } satisfies TouchInput & { prevented: boolean; stopped: boolean };
}

beforeEach(() => { vi.useFakeTimers(); });
afterEach(() => { vi.useRealTimers(); });

describe('on a node', () => {
  /** A finger put down on the node, held `ms`, lifted `d` px to the right. */
  const tapOn = (s: ReturnType<typeof setup>, target: Element, ms = 50, d = 0) => {
    const start = touch(target, [pt(300, 300)]);
    s.t.nodeStart('a', start);
    vi.advanceTimersByTime(ms);
    const end = touch(target, [], [pt(300 + d, 300)]);
    s.t.nodeEnd('a', end);
    return { start, end };
  };

  it('a finger held still 500 ms selects and opens the menu at the spot; lifting it is no tap', () => {
    const s = setup();
    const start = touch(s.el('body'), [pt(300, 310)]);
    s.t.nodeStart('a', start);
    expect(start.stopped).toBe(true);
    expect(s.calls).toEqual([['selectNode', 'a']]);
    vi.advanceTimersByTime(longPressMs - 1);
    expect(s.view.getState().contextMenu).toBeNull();
    vi.advanceTimersByTime(1);
    expect(s.view.getState().contextMenu).toEqual({ x: 300, y: 310, nodeId: 'a' });
    s.t.nodeEnd('a', touch(s.el('body'), [], [pt(300, 310)]));
    expect(s.calls).toEqual([['selectNode', 'a']]);
  });

  it('any move before 500 ms cancels the long press, however small', () => {
    const s = setup();
    s.t.nodeStart('a', touch(s.el('body'), [pt(300, 300)]));
    s.t.nodeMove('a', touch(s.el('body'), [pt(300.5, 300)]));
    vi.advanceTimersByTime(1000);
    expect(s.view.getState().contextMenu).toBeNull();
    expect(s.g.mode).toBeNull();
  });

  // [held ms, travelled px, is a tap]
  it.each([
    [50, 0, true],
    [299, 9.9, true],
    [300, 0, false],
    [50, 10, false],
  ])('held %s ms and travelling %s px: tap %s', (ms, d, isTap) => {
    const s = setup();
    const { end } = tapOn(s, s.el('body'), ms, d);
    expect(s.named('executeNodeActions')).toEqual(isTap ? [['executeNodeActions', 'a', 'onClick']] : []);
    expect(s.named('selectNode')).toHaveLength(isTap ? 2 : 1);
    // the tap is handled here: no compatibility mouse events or click follow
    expect(end.prevented).toBe(true);
    expect(end.stopped).toBe(true);
  });

  it('two taps within 400 ms edit: the first runs the click actions once, the second none; a third starts anew', () => {
    const s = setup();
    tapOn(s, s.el('body'));
    vi.advanceTimersByTime(300);
    tapOn(s, s.el('body'));
    expect(s.named('startEditing')).toEqual([['startEditing', 'a']]);
    expect(s.named('executeNodeActions')).toHaveLength(1);
    vi.advanceTimersByTime(100);
    tapOn(s, s.el('body'));
    expect(s.named('startEditing')).toHaveLength(1);
    expect(s.named('executeNodeActions')).toHaveLength(2);
  });

  it('a tap in relationship mode completes the relationship and does nothing else', () => {
    const s = setup();
    s.view.getState().startRelationshipMode('top');
    tapOn(s, s.el('body'));
    expect(s.named('addRelationship')).toEqual([['addRelationship', 'top', 'a']]);
    expect(s.view.getState().relationshipMode).toBeNull();
    expect(s.named('executeNodeActions')).toEqual([]);
  });

  it('a tap on the collapse button is left to its own click', () => {
    const s = setup();
    const { end } = tapOn(s, s.el('collapse'));
    expect(end.prevented).toBe(false);
    expect(s.named('executeNodeActions')).toEqual([]);
  });

  it('a touch past 10 px drags the node; lifting the finger ends the drag, and a pan then moves only the view', () => {
    const s = setup();
    s.t.nodeStart('a', touch(s.el('body'), [pt(300, 300)]));
    const move = touch(s.el('body'), [pt(311, 300)]);
    s.t.nodeMove('a', move);
    s.t.containerMove(move); // the container hears the same move
    expect(s.g.mode).toBe('dragging-node');
    expect(s.named('setManualPosition')).toHaveLength(1);
    s.t.nodeEnd('a', touch(s.el('body'), [], [pt(311, 300)]));
    expect(s.g.mode).toBeNull();
    s.t.containerStart(touch(s.el('grid'), [pt(100, 100)]));
    s.t.containerMove(touch(s.el('grid'), [pt(150, 100)]));
    expect(s.view.getState().panX).toBe(650);
    expect(s.named('setManualPosition')).toHaveLength(1);
  });
});

describe('on the canvas', () => {
  it('one finger on the empty drawing pans, closes the menu and clears the selection', () => {
    const s = setup();
    s.view.getState().openContextMenu(5, 5, 'a');
    s.t.containerStart(touch(s.el('grid'), [pt(100, 100)]));
    expect(s.view.getState().contextMenu).toBeNull();
    expect(s.calls).toEqual([['selectNode', null]]);
    s.t.containerMove(touch(s.el('grid'), [pt(130, 80)]));
    expect(s.view.getState()).toMatchObject({ panX: 630, panY: 380 });
    s.t.containerEnd(touch(s.el('grid'), [], [pt(130, 80)]));
    expect(s.g.mode).toBeNull();
  });

  // [finger spread from 100 px to, zoom]
  it.each([[200, 2], [1000, 3], [5, 0.1]])('a pinch spread to %s px zooms to %s about the midpoint', (spread, zoom) => {
    const s = setup();
    const mid = { x: 410, y: 320 };
    const fingers = (d: number) => [pt(mid.x - d / 2, mid.y), pt(mid.x + d / 2, mid.y)];
    // the canvas point under the midpoint (container point 400, 300)
    const under = () => { const v = s.view.getState(); return [(400 - v.panX) / v.zoom, (300 - v.panY) / v.zoom]; };
    const before = under();
    s.t.containerStart(touch(s.el('grid'), fingers(100)));
    s.t.containerMove(touch(s.el('grid'), fingers(spread)));
    expect(s.view.getState().zoom).toBeCloseTo(zoom);
    expect(under()[0]).toBeCloseTo(before[0]);
    expect(under()[1]).toBeCloseTo(before[1]);
  });

  it('fingers moving together without spreading do not pan', () => {
    const s = setup();
    s.t.containerStart(touch(s.el('grid'), [pt(100, 100), pt(200, 100)]));
    s.t.containerMove(touch(s.el('grid'), [pt(150, 150), pt(250, 150)]));
    expect(s.view.getState()).toMatchObject({ zoom: 1, panX: 600, panY: 400 });
  });

  it('after a pinch the finger left pans from where it is; the menu and the selection stay', () => {
    const s = setup();
    s.view.getState().openContextMenu(5, 5, 'a');
    s.t.containerStart(touch(s.el('grid'), [pt(100, 100), pt(200, 100)]));
    s.t.containerEnd(touch(s.el('grid'), [pt(200, 100)], [pt(100, 100)]));
    expect(s.g.mode).toBe('panning');
    s.t.containerMove(touch(s.el('grid'), [pt(220, 90)]));
    expect(s.view.getState()).toMatchObject({ panX: 620, panY: 390 });
    expect(s.view.getState().contextMenu).not.toBeNull();
    expect(s.calls).toEqual([]);
  });

  it('the platform gesture is suppressed with two fingers, while panning and while dragging a node', () => {
    const s = setup();
    const suppressed = (e: ReturnType<typeof touch>) => { s.t.suppressPlatformGesture(e); return e.prevented; };
    expect(suppressed(touch(s.el('grid'), [pt(1, 1)]))).toBe(false);
    expect(suppressed(touch(s.el('grid'), [pt(1, 1), pt(2, 2)]))).toBe(true);
    expect(suppressed(touch(s.el('grid'), [pt(1, 1), pt(2, 2)], [], false))).toBe(false);
    s.g.beginPan(1, 1);
    expect(suppressed(touch(s.el('grid'), [pt(1, 1)]))).toBe(true);
    s.g.end();
    s.g.beginNodeDrag('a', 300, 300);
    expect(suppressed(touch(s.el('body'), [pt(1, 1)]))).toBe(true);
  });
});

describe('a cancelled touch', () => {
  // The platform cancels a touch (a system gesture, an alert) instead of lifting it: what it began ends
  // as if the finger had lifted, and no tap comes of it.
  it.each([
    ['a pan', (s: ReturnType<typeof setup>) => {
      s.t.containerStart(touch(s.el('grid'), [pt(100, 100)]));
      s.t.containerMove(touch(s.el('grid'), [pt(120, 100)]));
      s.t.containerCancel(touch(s.el('grid'), [], [pt(120, 100)], false));
    }],
    ['a pinch', (s: ReturnType<typeof setup>) => {
      s.t.containerStart(touch(s.el('grid'), [pt(100, 100), pt(200, 100)]));
      s.t.containerCancel(touch(s.el('grid'), [], [pt(100, 100), pt(200, 100)], false));
    }],
    ['a node drag', (s: ReturnType<typeof setup>) => {
      const on = s.g.handlersFor('a');
      on.onTouchStart(touch(s.el('body'), [pt(300, 300)]));
      on.onTouchMove(touch(s.el('body'), [pt(320, 300)]));
      on.onTouchCancel(touch(s.el('body'), [], [pt(320, 300)], false));
    }],
  ])('ends %s: later moves pan only the view, and only with a finger down', (_name, gesture) => {
    const s = setup();
    gesture(s);
    expect(s.g.mode).toBeNull();
    expect(s.t.pinch).toBeNull();
    const manual = s.named('setManualPosition').length;
    const panX = s.view.getState().panX;
    s.g.move({ clientX: 500, clientY: 500 }); // a mouse moved with no button down
    expect(s.view.getState().panX).toBe(panX);
    s.t.containerStart(touch(s.el('grid'), [pt(100, 100)]));
    s.t.containerMove(touch(s.el('grid'), [pt(150, 100)]));
    expect(s.view.getState().panX).toBe(panX + 50);
    expect(s.named('setManualPosition')).toHaveLength(manual);
  });

  it('stops the long-press timer of a node, and is no tap', () => {
    const s = setup();
    const on = s.g.handlersFor('a');
    on.onTouchStart(touch(s.el('body'), [pt(300, 300)]));
    vi.advanceTimersByTime(100);
    on.onTouchCancel(touch(s.el('body'), [], [pt(300, 300)], false));
    vi.advanceTimersByTime(longPressMs);
    expect(s.view.getState().contextMenu).toBeNull();
    expect(s.named('selectNode')).toHaveLength(1);
    expect(s.named('executeNodeActions')).toEqual([]);
    // The next touch is a tap of its own, not the second of a double tap.
    on.onTouchStart(touch(s.el('body'), [pt(300, 300)]));
    on.onTouchEnd(touch(s.el('body'), [], [pt(300, 300)]));
    expect(s.named('executeNodeActions')).toHaveLength(1);
    expect(s.named('startEditing')).toEqual([]);
  });
});

describe('another project opening', () => {
  it('ends every gesture, the pending long press, the menu and the relationship pick', () => {
    const s = setup();
    const on = s.g.handlersFor('a');
    on.onTouchStart(touch(s.el('body'), [pt(300, 300)]));
    s.g.beginNodeDrag('a', 300, 300);
    s.view.getState().openContextMenu(5, 5, 'a');
    s.view.getState().startRelationshipMode('a');
    s.g.projectOpened();
    vi.advanceTimersByTime(longPressMs);
    expect(s.g.mode).toBeNull();
    expect(s.view.getState()).toMatchObject({ contextMenu: null, relationshipMode: null });
  });
});
