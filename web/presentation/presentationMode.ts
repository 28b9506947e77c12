// Presentation mode's switch. On the desktop, turning it on opens the presentation window and starts the
// mirror; turning it off stops the mirror and closes the window. Without the window operation (the web
// build) only the flag changes and the application shows the overlay. When the presentation window goes
// away by itself (its Escape key, its exit button or the system closing it) the mode turns off here too.
import { documentStore, type DocumentStore } from '../document/store';
import { viewStore, type ViewStore } from '../canvas/viewStore';
import type { ElectronAPI } from '../bridge/types';
import { startPresentationMirror, stopPresentationMirror } from './mirror';

type PresentationBridge = Pick<ElectronAPI, 'openPresentationWindow' | 'closePresentationWindow'> &
  Partial<Pick<ElectronAPI, 'onPresentationClosed'>>;

function currentBridge(): Partial<PresentationBridge> | null {
  if (typeof window === 'undefined') return null;
  return (window as unknown as { electronAPI?: Partial<PresentationBridge> | null }).electronAPI ?? null;
}

/** Whether the page can open a presentation window (else presenting is the in-page overlay). */
export function hasPresentationWindow(): boolean {
  return typeof currentBridge()?.openPresentationWindow === 'function';
}

export function createPresentationToggle(
  doc: DocumentStore,
  view: ViewStore,
  bridge: () => Partial<PresentationBridge> | null = currentBridge,
): { toggle(): void; windowClosed(): void } {
  let listening = false;
  // Closes this page asked for whose notice has not come back yet: such a notice is not the audience
  // leaving, and must not turn off a mode that was switched on again meanwhile.
  let ownCloses = 0;

  const windowClosed = () => {
    if (ownCloses > 0) {
      ownCloses--;
      return;
    }
    if (!view.getState().presentationMode) return;
    view.setState({ presentationMode: false });
    stopPresentationMirror();
  };

  const toggle = () => {
    const on = !view.getState().presentationMode;
    view.setState({ presentationMode: on });
    const api = bridge();
    if (on) {
      if (typeof api?.openPresentationWindow !== 'function') return;
      if (!listening && typeof api.onPresentationClosed === 'function') {
        listening = true;
        api.onPresentationClosed(windowClosed);
      }
      void api.openPresentationWindow().catch(() => undefined);
      startPresentationMirror(doc, view);
    } else {
      stopPresentationMirror();
      if (typeof api?.closePresentationWindow !== 'function') return;
      if (listening) ownCloses++;
      void api.closePresentationWindow().catch(() => undefined);
    }
  };
  return { toggle, windowClosed };
}

const pageToggle = createPresentationToggle(documentStore, viewStore);
viewStore.setState({ togglePresentationMode: pageToggle.toggle });
