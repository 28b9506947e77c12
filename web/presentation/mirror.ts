// The presentation mirror: the main window posts its document and view state over a broadcast channel
// after every change of either store; the presentation page receives it. Both pages come from the same
// origin, so their channel instances meet. A presentation page announces itself with a request when it
// starts listening and is answered at once with a full state, so it never waits for the next edit.
import type { DocumentState } from '../document/store';
import type { ViewState } from '../canvas/viewStore';
import { everyBox } from '../canvas/layout';

export const presentationChannelName = 'tw-presentation';

/** What the audience sees, copied whole on every change (the channel delivers structured copies). */
export interface PresentationStateMessage {
  type: 'state';
  root: DocumentState['root'];
  relationships: DocumentState['relationships'];
  boundaries: DocumentState['boundaries'];
  nodePositions: DocumentState['nodePositions'];
  manualPositions: DocumentState['manualPositions'];
  anchorOverrides: DocumentState['anchorOverrides'];
  formulaResults: DocumentState['formulaResults'];
  selectedNodeId: string | null;
  projectName: string;
  zoom: number;
  panX: number;
  panY: number;
}

/** A presentation page asking for the current state. */
export interface PresentationRequestMessage { type: 'request' }

interface Subscribable<T> {
  getState(): T;
  subscribe(listener: (state: T, previous: T) => void): () => void;
}

export function presentationState(doc: DocumentState, view: ViewState): PresentationStateMessage {
  return {
    type: 'state',
    root: doc.root,
    relationships: doc.relationships,
    boundaries: doc.boundaries,
    nodePositions: everyBox(doc.nodePositions),
    manualPositions: doc.manualPositions,
    anchorOverrides: doc.anchorOverrides,
    formulaResults: doc.formulaResults,
    selectedNodeId: doc.selectedNodeId,
    projectName: doc.projectName,
    zoom: view.zoom,
    panX: view.panX,
    panY: view.panY,
  };
}

interface Mirror {
  channel: BroadcastChannel;
  stops: (() => void)[];
}

let running: Mirror | null = null;

/** Posts the state now and after every change of either store; a mirror already running is stopped first. */
export function startPresentationMirror(doc: Subscribable<DocumentState>, view: Subscribable<ViewState>): void {
  stopPresentationMirror();
  const channel = new BroadcastChannel(presentationChannelName);
  const post = () => {
    try {
      channel.postMessage(presentationState(doc.getState(), view.getState()));
    } catch (e) {
      // A value that cannot be copied must not break the edit that changed the store.
      console.warn('Presentation state not sent:', e);
    }
  };
  channel.onmessage = (e: MessageEvent) => {
    if ((e.data as { type?: unknown } | null)?.type === 'request') post();
  };
  running = { channel, stops: [doc.subscribe(post), view.subscribe(post)] };
  post();
}

export function stopPresentationMirror(): void {
  if (!running) return;
  for (const stop of running.stops) stop();
  running.channel.close();
  running = null;
}

export function isPresentationMirrorRunning(): boolean {
  return running !== null;
}

/**
 * Calls `onState` with every state message (other messages are ignored) and asks the main window for the
 * current state at once. Returns what closes this page's channel instance.
 */
export function subscribePresentationMirror(onState: (state: PresentationStateMessage) => void): () => void {
  const channel = new BroadcastChannel(presentationChannelName);
  channel.onmessage = (e: MessageEvent) => {
    const data = e.data as { type?: unknown } | null;
    if (data && typeof data === 'object' && data.type === 'state') onState(data as PresentationStateMessage);
  };
  channel.postMessage({ type: 'request' } satisfies PresentationRequestMessage);
  return () => channel.close();
}
