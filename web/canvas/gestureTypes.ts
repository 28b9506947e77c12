// What the mouse rules (interaction.ts) and the touch rules (touch.ts) both read: the parts of the
// document and view stores they need, where the canvas sits on the page, and the mouse gestures a
// touch drives.
import type { MindMapNode } from '../document/records';
import type { NodePositions } from './layout';
/** What the pointer rules need of the document store. */
export interface InteractionDocState {
  root: MindMapNode;
  selectedNodeId: string | null;
  editingNodeId: string | null;
  nodePositions: NodePositions;
  projectGeneration: number;
  selectNode(id: string | null): void;
  startEditing(id: string): void;
  setManualPosition(id: string, x: number, y: number): void;
  setAnchorOverride(edgeKey: string, side: 'from' | 'to', angle: number): void;
  _pushHistory(): void;
  addRelationship(fromId: string, toId: string): unknown;
  toggleCollapse(id: string): void;
  executeNodeActions?(id: string, trigger: 'onClick'): unknown;
}

/** What the pointer rules need of the view store. */
export interface InteractionViewState {
  zoom: number;
  panX: number;
  panY: number;
  relationshipMode: { fromId: string } | null;
  setZoom(z: number, px?: number, py?: number): void;
  setPan(x: number, y: number): void;
  openContextMenu(x: number, y: number, nodeId: string): void;
  closeContextMenu(): void;
  cancelRelationshipMode(): void;
}

export interface Readable<T> { getState(): T }

export interface ClientOrigin { left: number; top: number }

/** The mouse rules' pan and node drag, which one finger drives too (CanvasGestures implements it). */
export interface PointerGestures {
  panOrigin: { x: number; y: number } | null;
  nodeDrag: unknown;
  beginPan(clientX: number, clientY: number): void;
  stopPan(): void;
  beginNodeDrag(id: string, clientX: number, clientY: number): void;
  move(e: { clientX: number; clientY: number }): void;
  end(): void;
}
