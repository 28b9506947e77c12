// The mirror over the broadcast channel and the presentation switch, with stores of their own.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDocumentStore } from '../app/documentStore';
import { createViewStore } from '../canvas/viewStore';
import {
  isPresentationMirrorRunning, presentationChannelName, startPresentationMirror, stopPresentationMirror,
  subscribePresentationMirror, type PresentationStateMessage,
} from './mirror';
import { createPresentationToggle } from './presentationMode';

const settle = () => new Promise((r) => setTimeout(r, 30));

function listen() {
  const seen: PresentationStateMessage[] = [];
  const stop = subscribePresentationMirror((m) => seen.push(m));
  return { seen, stop };
}

afterEach(() => stopPresentationMirror());

describe('presentation mirror', () => {
  it('posts the whole state at once and after every change of either store, and answers a request', async () => {
    const doc = createDocumentStore();
    const view = createViewStore();
    const audience = listen();
    startPresentationMirror(doc, view);
    await settle();
    // The subscriber's own request is answered too: the first state and the answer.
    expect(audience.seen.length).toBeGreaterThanOrEqual(1);
    const first = audience.seen[0];
    expect(Object.keys(first)).toEqual(['type', 'root', 'relationships', 'boundaries', 'nodePositions',
      'manualPositions', 'anchorOverrides', 'formulaResults', 'selectedNodeId', 'projectName', 'zoom', 'panX', 'panY']);
    expect(first.root).toEqual(doc.getState().root);
    expect(first.root).not.toBe(doc.getState().root); // a structured copy

    audience.seen.length = 0;
    doc.getState().addChild('root');
    await settle();
    const afterEdit = audience.seen.length;
    expect(audience.seen.at(-1)!.root.children).toHaveLength(1);
    view.getState().setPan(-40, 12);
    view.getState().toggleSearch(); // mirrors nothing of its own, still posts
    await settle();
    expect(audience.seen).toHaveLength(afterEdit + 2);
    expect(audience.seen.at(-1)).toMatchObject({ panX: -40, panY: 12 });

    // A page that starts listening later asks and gets the current state at once.
    const late = listen();
    await settle();
    expect(late.seen).toHaveLength(1);
    expect(late.seen[0]).toMatchObject({ panX: -40, selectedNodeId: doc.getState().selectedNodeId });
    audience.stop();
    late.stop();
  });

  it('runs once: starting again closes the first, stopping twice is harmless, other messages are ignored', async () => {
    const doc = createDocumentStore();
    const view = createViewStore();
    startPresentationMirror(doc, view);
    startPresentationMirror(doc, view);
    const audience = listen();
    await settle();
    audience.seen.length = 0;
    view.getState().zoomIn();
    await settle();
    expect(audience.seen).toHaveLength(1);

    const stranger = new BroadcastChannel(presentationChannelName);
    stranger.postMessage({ hello: 1 });
    stranger.postMessage({ type: 'other' });
    await settle();
    expect(audience.seen).toHaveLength(1);

    stopPresentationMirror();
    stopPresentationMirror();
    expect(isPresentationMirrorRunning()).toBe(false);
    view.getState().zoomIn();
    await settle();
    expect(audience.seen).toHaveLength(1);
    stranger.close();
    audience.stop();
  });
});

describe('presentation switch', () => {
  function bridge() {
    let closed: (() => void) | null = null;
    const api = {
      openPresentationWindow: vi.fn(() => Promise.resolve(null)),
      closePresentationWindow: vi.fn(() => Promise.resolve(null)),
      onPresentationClosed: vi.fn((cb: () => void) => { closed = cb; }),
    };
    return { api, close: () => closed?.() };
  }

  it('opens the window and mirrors; off stops the mirror and closes the window', () => {
    const view = createViewStore();
    const b = bridge();
    const { toggle } = createPresentationToggle(createDocumentStore(), view, () => b.api);
    toggle();
    expect(view.getState().presentationMode).toBe(true);
    expect(b.api.openPresentationWindow).toHaveBeenCalledTimes(1);
    expect(isPresentationMirrorRunning()).toBe(true);
    toggle();
    expect(view.getState().presentationMode).toBe(false);
    expect(isPresentationMirrorRunning()).toBe(false);
    expect(b.api.closePresentationWindow).toHaveBeenCalledTimes(1);
    expect(b.api.onPresentationClosed).toHaveBeenCalledTimes(1);
  });

  it('turns off when the window closes by itself, but not for the close it asked for itself', () => {
    const view = createViewStore();
    const b = bridge();
    const { toggle } = createPresentationToggle(createDocumentStore(), view, () => b.api);
    toggle();
    b.close(); // Escape in the presentation window
    expect(view.getState().presentationMode).toBe(false);
    expect(isPresentationMirrorRunning()).toBe(false);
    expect(b.api.closePresentationWindow).not.toHaveBeenCalled();

    toggle(); // on
    toggle(); // off: asks the close
    toggle(); // on again before the notice of that close arrived
    b.close(); // the notice of the close asked for
    expect(view.getState().presentationMode).toBe(true);
    expect(isPresentationMirrorRunning()).toBe(true);
    b.close(); // now the new window closes by itself
    expect(view.getState().presentationMode).toBe(false);
  });

  it('without the window operation only the flag changes', () => {
    const view = createViewStore();
    const { toggle } = createPresentationToggle(createDocumentStore(), view, () => null);
    toggle();
    expect(view.getState().presentationMode).toBe(true);
    expect(isPresentationMirrorRunning()).toBe(false);
    toggle();
    expect(view.getState().presentationMode).toBe(false);
  });
});
