// Everything the page shows that is not part of the document: mode, zoom and pan, panels, menus,
// the relationship-picking mode and the network state. Never saved, never in the history.
import { createStore } from 'zustand/vanilla';
import type { LayoutBounds } from './layout';

export type AppMode = 'mindmap' | 'mindful' | 'brainstorm';

export interface ContextMenuState { x: number; y: number; nodeId: string }
export interface RelationshipModeState { fromId: string }

export const minZoom = 0.1;
export const maxZoom = 3;
export const zoomStep = 1.2;
export const fitPadding = 100;
export const fitMaxZoom = 2;

export interface ViewState {
  appMode: AppMode;
  zoom: number;
  panX: number;
  panY: number;
  showMiniMap: boolean;
  showProperties: boolean;
  showComments: boolean;
  showProjectBrowser: boolean;
  showSearch: boolean;
  showSettings: boolean;
  showSettingsPanel: boolean;
  settingsTab: string;
  presentationMode: boolean;
  contextMenu: ContextMenuState | null;
  relationshipMode: RelationshipModeState | null;
  isOnline: boolean;

  setZoom(z: number, px?: number, py?: number): void;
  setPan(x: number, y: number): void;
  zoomIn(): void;
  zoomOut(): void;
  resetView(): void;
  fitToScreen(bounds: LayoutBounds | null | undefined, width: number, height: number): void;
  toggleProperties(): void;
  toggleComments(): void;
  toggleProjectBrowser(): void;
  toggleSearch(): void;
  toggleSettings(): void;
  openSettingsPanel(tab?: string): void;
  closeSettingsPanel(): void;
  setSettingsTab(id: string): void;
  openContextMenu(x: number, y: number, nodeId: string): void;
  closeContextMenu(): void;
  startRelationshipMode(fromId: string): void;
  cancelRelationshipMode(): void;
  setAppMode(mode: AppMode): void;
  initOnlineListener(): () => void;
  /** Replaced by the presentation module, which owns the mode's side effects. */
  togglePresentationMode(): void;
}

const clampZoom = (z: number) => Math.min(maxZoom, Math.max(minZoom, z));

function browserOnline(): boolean {
  return typeof navigator === 'undefined' ? true : navigator.onLine !== false;
}

export function createViewStore() {
  return createStore<ViewState>()((set, get) => ({
    appMode: 'mindmap',
    zoom: 1,
    panX: 0,
    panY: 0,
    showMiniMap: true,
    showProperties: false,
    showComments: false,
    showProjectBrowser: false,
    showSearch: false,
    showSettings: false,
    showSettingsPanel: false,
    settingsTab: 'appearance',
    presentationMode: false,
    contextMenu: null,
    relationshipMode: null,
    isOnline: browserOnline(),

    setZoom(z, px, py) {
      const next = clampZoom(z);
      if (px === undefined || py === undefined) {
        set({ zoom: next });
        return;
      }
      const { zoom, panX, panY } = get();
      const r = next / zoom;
      set({ panX: px - (px - panX) * r, panY: py - (py - panY) * r, zoom: next });
    },
    setPan(x, y) { set({ panX: x, panY: y }); },
    zoomIn() { get().setZoom(get().zoom * zoomStep); },
    zoomOut() { get().setZoom(get().zoom / zoomStep); },
    resetView() { set({ zoom: 1, panX: 0, panY: 0 }); },
    fitToScreen(bounds, width, height) {
      if (!bounds) return;
      const zx = (width - 2 * fitPadding) / bounds.width;
      const zy = (height - 2 * fitPadding) / bounds.height;
      // Not clamped to the zoom range: a large map fits below the smallest zoom, and the next
      // zoom step clamps again. A canvas of 200 px or less gives a zero or negative quotient, an
      // empty one NaN: such a fit is ignored and the view stays as it was.
      const zoom = Math.min(zx, zy, fitMaxZoom);
      if (!Number.isFinite(zoom) || zoom <= 0) return;
      set({
        panX: width / 2 - bounds.centerX * zoom,
        panY: height / 2 - bounds.centerY * zoom,
        zoom,
      });
    },
    toggleProperties() {
      const open = !get().showProperties;
      set(open ? { showProperties: true, showComments: false } : { showProperties: false });
    },
    toggleComments() {
      const open = !get().showComments;
      set(open ? { showComments: true, showProperties: false } : { showComments: false });
    },
    toggleProjectBrowser() { set({ showProjectBrowser: !get().showProjectBrowser }); },
    toggleSearch() { set({ showSearch: !get().showSearch }); },
    toggleSettings() { set({ showSettings: !get().showSettings }); },
    openSettingsPanel(tab = 'appearance') {
      set({ showSettingsPanel: true, settingsTab: tab, showSettings: false });
    },
    closeSettingsPanel() { set({ showSettingsPanel: false }); },
    setSettingsTab(id) { set({ settingsTab: id }); },
    openContextMenu(x, y, nodeId) { set({ contextMenu: { x, y, nodeId } }); },
    closeContextMenu() { set({ contextMenu: null }); },
    startRelationshipMode(fromId) { set({ relationshipMode: { fromId } }); },
    cancelRelationshipMode() { set({ relationshipMode: null }); },
    setAppMode(mode) { set({ appMode: mode }); },
    initOnlineListener() {
      const update = () => set({ isOnline: browserOnline() });
      window.addEventListener('online', update);
      window.addEventListener('offline', update);
      return () => {
        window.removeEventListener('online', update);
        window.removeEventListener('offline', update);
      };
    },
    togglePresentationMode() { set({ presentationMode: !get().presentationMode }); },
  }));
}

export type ViewStore = ReturnType<typeof createViewStore>;

/** The page's one view store. */
export const viewStore: ViewStore = createViewStore();
export default viewStore;
