// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CanvasGestures, containerClassName, externalLinkHref, handleLinkClick, showsEmptyHint, toCanvasPoint,
  wheelFactor, type PointerPress,
} from './interaction';
import { createViewStore } from './viewStore';
import { recordingDoc } from '../../tests/support/testGestures';
import type { MindMapNode } from '../document/records';

function node(id: string, children: MindMapNode[] = [], extra: Partial<MindMapNode> = {}): MindMapNode {
  return {
    id, text: id, type: 'text', imageUrl: '', size: null, children, collapsed: false, notes: '', markers: [],
    formulas: {}, vars: {}, actions: [],
    style: { backgroundColor: null, textColor: null, borderColor: null, shape: null, fontSize: null },
    ...extra,
  };
}

const fakeDoc = (root: MindMapNode) =>
  recordingDoc(root, { root: { x: 0, y: 0, w: 200, h: 60 }, a: { x: 230, y: 0, w: 160, h: 42 } }, 'a');

// Scene: the SVG with a grid rect, a node group with a collapse button and a link, plus an editor box.
function scene() {
  document.body.innerHTML = `
    <div class="canvas-container">
      <svg class="canvas-svg"><rect id="grid"></rect><g><path id="edge"></path>
        <g class="mind-map-node" id="node-a" data-node-id="a"><rect id="body"></rect><g class="node-collapse-btn"><circle id="collapse"></circle></g></g>
      </g></svg>
      <div class="node-text-editing" id="editor"></div>
    </div>`;
  return (id: string) => document.getElementById(id)!;
}

function press(target: Element, button = 0, clientX = 0, clientY = 0): PointerPress & { prevented: boolean; stopped: boolean } {
  return {
    button, clientX, clientY, target, prevented: false, stopped: false,
    preventDefault() { this.prevented = true; },
    stopPropagation() { this.stopped = true; },
  };
}

let el: (id: string) => HTMLElement;
beforeEach(() => { el = scene(); });

function setup(root = node('root', [node('a')])) {
  const doc = fakeDoc(root);
  const view = createViewStore();
  view.getState().setPan(600, 400);
  const modes: unknown[] = [];
  const g = new CanvasGestures(doc.store, view, () => ({ left: 10, top: 20 }), (m) => modes.push(m));
  return { doc, view, g, modes };
}

describe('coordinates and small rules', () => {
  it('maps client points to canvas units and back', () => {
    const v = { zoom: 2, panX: 100, panY: 50 };
    expect(toCanvasPoint(310, 170, { left: 10, top: 20 }, v)).toEqual({ x: 100, y: 50 });
    expect(toCanvasPoint(310, 170, null, v)).toEqual({ x: 0, y: 0 });
  });

  it.each([[1, 0.9], [120, 0.9], [-3, 1.1], [0, null]])('wheel delta %s gives factor %s', (d, f) => {
    expect(wheelFactor(d)).toBe(f);
  });

  it('builds the container class', () => {
    expect(containerClassName(null, false)).toBe('canvas-container');
    expect(containerClassName('dragging-node', true)).toBe('canvas-container dragging-node relationship-mode');
  });

  it('shows the hint only without selection and with the root alone', () => {
    expect(showsEmptyHint(null, 1)).toBe(true);
    expect(showsEmptyHint('root', 1)).toBe(false);
    expect(showsEmptyHint(null, 2)).toBe(false);
  });
});

describe('panning', () => {
  it('a left press on the grid pans, closes the context menu and clears the selection', () => {
    const { doc, view, g, modes } = setup();
    view.getState().openContextMenu(5, 5, 'a');
    g.containerDown(press(el('grid'), 0, 100, 100));
    expect(view.getState().contextMenu).toBeNull();
    expect(doc.calls).toEqual([['selectNode', null]]);
    g.move({ clientX: 130, clientY: 90 });
    expect(view.getState()).toMatchObject({ panX: 630, panY: 390 });
    g.end();
    g.move({ clientX: 500, clientY: 500 });
    expect(view.getState()).toMatchObject({ panX: 630, panY: 390 });
    expect(modes).toEqual(['panning', null]);
  });

  it('a middle press on a node pans and keeps the selection', () => {
    const { doc, view, g } = setup();
    const e = press(el('body'), 1, 0, 0);
    g.containerDown(e);
    expect(e.prevented).toBe(true);
    expect(doc.calls).toEqual([]);
    g.move({ clientX: -20, clientY: 0 });
    expect(view.getState().panX).toBe(580);
  });

  it('presses on the editor, and right presses, do not pan', () => {
    const { g } = setup();
    g.containerDown(press(el('editor'), 0));
    g.containerDown(press(el('grid'), 2));
    expect(g.mode).toBeNull();
  });

  it('a left press on an edge pans', () => {
    const { g } = setup();
    g.containerDown(press(el('edge'), 0));
    expect(g.mode).toBe('panning');
  });
});

describe('wheel', () => {
  const wheel = (deltaY: number, clientX = 110, clientY = 70) => ({ deltaY, clientX, clientY, preventDefault: vi.fn() });

  it('zooms about the pointer', () => {
    const { view, g } = setup();
    view.getState().setPan(0, 0);
    const e = wheel(-1, 110, 70); // container point (100, 50)
    g.wheel(e);
    expect(e.preventDefault).toHaveBeenCalled();
    const s = view.getState();
    expect(s.zoom).toBeCloseTo(1.1);
    // The canvas point under the pointer stays under it.
    expect(toCanvasPoint(110, 70, { left: 10, top: 20 }, s)).toEqual({ x: expect.closeTo(100), y: expect.closeTo(50) });
    g.wheel(wheel(5));
    expect(view.getState().zoom).toBeCloseTo(0.99);
  });

  it('a sideways swipe (no vertical delta) does not zoom', () => {
    const { view, g } = setup();
    const e = wheel(0);
    g.wheel(e);
    expect(e.preventDefault).toHaveBeenCalled();
    expect(view.getState()).toMatchObject({ zoom: 1, panX: 600, panY: 400 });
  });

  it('stops at zoom 3 without moving the pan, and does nothing while panning', () => {
    const { view, g } = setup();
    view.getState().setZoom(3);
    g.wheel(wheel(-1));
    expect(view.getState()).toMatchObject({ zoom: 3, panX: 600, panY: 400 });
    g.containerDown(press(el('grid'), 0));
    g.wheel(wheel(1));
    expect(view.getState().zoom).toBe(3);
  });

  it('ignores the wheel without a container', () => {
    const doc = fakeDoc(node('root'));
    const view = createViewStore();
    const g = new CanvasGestures(doc.store, view, () => null);
    g.wheel(wheel(-1));
    expect(view.getState().zoom).toBe(1);
  });
});

describe('node rules', () => {
  it('a press selects and the first 1-pixel move pins the node', () => {
    const { doc, view, g } = setup();
    // Node a's centre (230, 0) is at client (10 + 600 + 230, 20 + 400).
    const e = press(el('body'), 0, 845, 425);
    g.nodeDown('a', e);
    expect(e.stopped).toBe(true);
    expect(g.mode).toBe('dragging-node');
    g.move({ clientX: 846, clientY: 425 });
    expect(doc.calls).toEqual([['selectNode', 'a'], ['setManualPosition', 'a', 231, 0]]);
    expect(view.getState().panX).toBe(600);
    g.end();
    expect(g.mode).toBeNull();
  });

  it('a node is raised from its first move until another is dragged; a release over it that the raise cost its click is its click', () => {
    const act = { id: 'x', name: 'x', enabled: true, trigger: { type: 'onClick' as const }, script: [] };
    const { doc, g } = setup(node('root', [node('a', [], { actions: [act] })]));
    const clicks = () => doc.calls.filter((c) => c[0] === 'executeNodeActions').length;
    const drag = (moves: boolean, over: string) => {
      g.nodeDown('a', press(el('body'), 0, 845, 425));
      if (moves) g.move({ clientX: 850, clientY: 430 });
      g.release(press(el(over)));
    };
    drag(false, 'body');
    expect([g.raisedNodeId, clicks()]).toEqual([null, 0]); // a press alone draws nothing anew: the browser clicks
    drag(true, 'grid');
    expect([g.raisedNodeId, clicks()]).toEqual(['a', 0]); // released elsewhere: no click
    g.raisedNodeId = null;
    drag(true, 'body');
    expect([g.raisedNodeId, clicks()]).toEqual(['a', 1]);
    drag(true, 'body');
    expect([g.raisedNodeId, clicks()]).toEqual(['a', 1]); // raised already: nothing moved, the browser clicks
    expect(g.mode).toBeNull();
  });

  it('a node without a box is selected but not dragged; other buttons are left to the container', () => {
    const { doc, g } = setup(node('root', [node('a'), node('b')]));
    g.nodeDown('b', press(el('body'), 0));
    expect(g.mode).toBeNull();
    const right = press(el('body'), 2);
    g.nodeDown('a', right);
    expect(right.stopped).toBe(false);
    expect(doc.calls).toEqual([['selectNode', 'b']]);
  });

  it('a click selects and runs enabled click actions only', () => {
    const act = (enabled: boolean, type: 'onClick' | 'onInit') => ({ id: 'x', name: 'x', enabled, trigger: { type }, script: [] });
    const root = node('root', [node('a', [], { actions: [act(true, 'onClick')] }), node('b', [], { actions: [act(false, 'onClick'), act(true, 'onInit')] })]);
    const { doc, g } = setup(root);
    g.nodeClick('a', press(el('body')));
    g.nodeClick('b', press(el('body')));
    expect(doc.calls).toEqual([['selectNode', 'a'], ['executeNodeActions', 'a', 'onClick'], ['selectNode', 'b']]);
  });

  it('in relationship mode a click links and ends the mode, even on the start node', () => {
    const { doc, view, g } = setup();
    view.getState().startRelationshipMode('root');
    g.containerDown(press(el('grid'), 0));
    g.end();
    expect(view.getState().relationshipMode).toEqual({ fromId: 'root' });
    g.nodeClick('a', press(el('body')));
    expect(view.getState().relationshipMode).toBeNull();
    view.getState().startRelationshipMode('a');
    g.nodeClick('a', press(el('body')));
    expect(view.getState().relationshipMode).toBeNull();
    expect(doc.calls.filter((c) => c[0] !== 'selectNode')).toEqual([['addRelationship', 'root', 'a'], ['addRelationship', 'a', 'a']]);
  });

  it('the collapse button toggles and does nothing else', () => {
    const { doc, g } = setup();
    g.nodeDown('a', press(el('collapse'), 0));
    g.nodeClick('a', press(el('collapse')));
    g.nodeDoubleClick('a', press(el('collapse')));
    expect(doc.calls).toEqual([['toggleCollapse', 'a']]);
    expect(g.mode).toBeNull();
  });

  it('a double click starts editing', () => {
    const { doc, g } = setup();
    g.nodeDoubleClick('a', press(el('body')));
    expect(doc.calls).toEqual([['startEditing', 'a']]);
  });

  it('a context-menu request selects and opens the menu with the default suppressed', () => {
    const { doc, view, g } = setup();
    const e = press(el('body'), 2, 300, 200);
    g.nodeContextMenu('a', e);
    expect(e.prevented).toBe(true);
    expect(doc.calls).toEqual([['selectNode', 'a']]);
    expect(view.getState().contextMenu).toEqual({ x: 300, y: 200, nodeId: 'a' });
  });

  it('gives stable handlers per node', () => {
    const { g } = setup();
    expect(g.handlersFor('a')).toBe(g.handlersFor('a'));
    expect(g.handlersFor('a')).not.toBe(g.handlersFor('b'));
  });
});

describe('anchor drag', () => {
  it('records one history step on press, even without a move, then follows the pointer', () => {
    const { doc, g } = setup();
    const e = press(el('grid'), 2);
    g.anchorDown({ edgeKey: 'e:root:a', side: 'to', nodeId: 'a' }, e);
    expect(e.stopped).toBe(true);
    expect(g.mode).toBe('dragging-anchor');
    expect(doc.calls).toEqual([['_pushHistory']]);
    // Pointer straight below node a's centre: angle π/2.
    g.move({ clientX: 840, clientY: 520 });
    expect(doc.calls[1]).toEqual(['setAnchorOverride', 'e:root:a', 'to', Math.PI / 2]);
    g.end();
    g.move({ clientX: 0, clientY: 0 });
    expect(doc.calls).toHaveLength(2);
  });

  it('ignores moves while its node has no box', () => {
    const { doc, g } = setup();
    g.anchorDown({ edgeKey: 'r:x', side: 'from', nodeId: 'gone' }, press(el('grid'), 0));
    g.move({ clientX: 1, clientY: 1 });
    expect(doc.calls).toEqual([['_pushHistory']]);
  });
});

describe('links in node text', () => {
  it.each([
    ['https://example.org/', 'https://example.org/'],
    ['mailto:a@b.c', 'mailto:a@b.c'],
    ['#section', null],
    ['', null],
  ])('href %j is taken as %j', (href, out) => {
    document.body.innerHTML = `<p><a href="${href}"><b id="t">x</b></a></p>`;
    expect(externalLinkHref(document.getElementById('t'))).toBe(out);
  });

  it('opens through the bridge when it offers openExternal, else a new context without opener', () => {
    document.body.innerHTML = '<a id="l" href="https://example.org/">x</a>';
    const click = () => {
      const e = new MouseEvent('click', { bubbles: true, cancelable: true });
      el('l').dispatchEvent(e);
      return e;
    };
    const seen = vi.fn();
    document.addEventListener('click', handleLinkClick, true);
    document.body.addEventListener('click', seen);
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    try {
      expect(click().defaultPrevented).toBe(true);
      expect(open).toHaveBeenCalledWith('https://example.org/', '_blank', 'noopener');
      const openExternal = vi.fn();
      (window as { electronAPI?: unknown }).electronAPI = { openExternal };
      click();
      expect(openExternal).toHaveBeenCalledWith('https://example.org/');
      expect(open).toHaveBeenCalledTimes(1);
      expect(seen).not.toHaveBeenCalled();
    } finally {
      delete (window as { electronAPI?: unknown }).electronAPI;
      document.removeEventListener('click', handleLinkClick, true);
      open.mockRestore();
    }
  });
});
