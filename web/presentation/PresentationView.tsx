// The two presentation surfaces: the presentation window's page, which draws what the main window
// mirrors to it, and the web build's overlay, which draws the page's own live document. Both show only a
// read-only canvas and an exit button that appears under the pointer.
import { useEffect, useLayoutEffect, useState } from 'react';
import { MindMapCanvas } from '../canvas/MindMapCanvas';
import { viewStore } from '../canvas/viewStore';
import { documentStore } from '../document/store';
import { themeStore } from '../theme/themeStore';
import type { ElectronAPI } from '../bridge/types';
import { subscribePresentationMirror, type PresentationStateMessage } from './mirror';
import './presentation.css';

export const CrossIcon = () => (
  <svg width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.5}
    strokeLinecap="round" aria-hidden="true">
    <path d="M4 4l8 8M12 4l-8 8" />
  </svg>
);

function closeWindow(): void {
  const api = (window as unknown as { electronAPI?: Partial<ElectronAPI> | null }).electronAPI;
  if (typeof api?.closePresentationWindow === 'function') void api.closePresentationWindow().catch(() => undefined);
}

/** Writes one mirrored state into this page's stores: no history step, no new project generation. */
export function applyPresentationState(m: PresentationStateMessage): void {
  documentStore.setState({
    root: m.root,
    relationships: m.relationships,
    boundaries: m.boundaries,
    nodePositions: m.nodePositions,
    manualPositions: m.manualPositions,
    anchorOverrides: m.anchorOverrides,
    formulaResults: m.formulaResults,
    selectedNodeId: m.selectedNodeId,
    projectName: m.projectName,
  });
  viewStore.setState({ zoom: m.zoom, panX: m.panX, panY: m.panY });
}

/** The whole page of the presentation window. */
export function PresentationView() {
  const [received, setReceived] = useState(false);

  // Before the first paint, so the stored theme is the first one shown.
  useLayoutEffect(() => themeStore.getState().initialize(), []);

  useEffect(() => {
    const stop = subscribePresentationMirror((m) => {
      setReceived(true);
      applyPresentationState(m);
    });
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeWindow();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      stop();
      window.removeEventListener('keydown', onKey);
    };
  }, []);

  return (
    <div className="presentation-overlay">
      <div className="presentation-toolbar">
        <span className="presentation-title">{received ? '' : 'Waiting for main window...'}</span>
        <button className="toolbar-btn" title="Exit Presentation (Esc)" onClick={closeWindow}><CrossIcon /></button>
      </div>
      <div className="presentation-canvas">
        <MindMapCanvas readOnly />
      </div>
    </div>
  );
}

/** The web build's presentation mode: the live canvas over the whole window; F5 or Escape leaves it. */
export function PresentationOverlay() {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' && e.key !== 'F5') return;
      if (e.key === 'F5') e.preventDefault();
      viewStore.getState().togglePresentationMode();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="presentation-overlay">
      <div className="presentation-toolbar">
        <button className="toolbar-btn" title="Exit Presentation (F5 or Esc)"
          onClick={() => viewStore.getState().togglePresentationMode()}><CrossIcon /></button>
      </div>
      <div className="presentation-canvas">
        <MindMapCanvas readOnly />
      </div>
    </div>
  );
}
