// The canvas's key table: acts on the selected node while no text is being typed.
// The inline editor's keys live with the editor, the search box's with the search overlay.

/** What the key table needs of the document store. */
export interface KeyDocumentState {
  selectedNodeId: string | null;
  editingNodeId: string | null;
  undo(): void;
  redo(): void;
  addChild(parentId: string): unknown;
  addSibling(id: string): unknown;
  deleteNode(id: string): void;
  startEditing(id: string): void;
  navigateToNode(direction: 'child' | 'parent' | 'next-sibling' | 'prev-sibling'): void;
  selectNode(id: string | null): void;
}

/** What the key table needs of the view store. */
export interface KeyViewState {
  showSearch: boolean;
  toggleSearch(): void;
  closeContextMenu(): void;
}

interface Readable<T> { getState(): T }

/** The part of a key event the table reads. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
  preventDefault(): void;
}

// Panels whose own typing must never reach the canvas table.
const typingPanels = '.brainstorm-panel, .mindful-input, .comments-panel';
const formControls = new Set(['INPUT', 'SELECT', 'TEXTAREA', 'BUTTON']);

/**
 * True when the key press belongs to whatever has the focus: any form control (so Enter activates a
 * focused button and the arrows move a focused slider), an editable element, or a typing panel.
 */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  if (formControls.has(el.tagName.toUpperCase())) return true;
  if (el.isContentEditable) return true;
  const editable = el.getAttribute?.('contenteditable');
  if (editable !== null && editable !== undefined && editable !== 'false') return true;
  return typeof el.closest === 'function' && el.closest(typingPanels) !== null;
}

const arrows: Record<string, 'child' | 'parent' | 'next-sibling' | 'prev-sibling'> = {
  ArrowRight: 'child',
  ArrowLeft: 'parent',
  ArrowDown: 'next-sibling',
  ArrowUp: 'prev-sibling',
};

/** Applies the first matching row of the table; returns whether a row acted. */
export function handleCanvasKey(e: KeyPress, doc: KeyDocumentState, view: KeyViewState): boolean {
  if (doc.editingNodeId || view.showSearch) return false;
  if (isTypingTarget(e.target)) return false;

  const mod = e.ctrlKey || e.metaKey;
  const key = e.key;
  const selected = doc.selectedNodeId;
  const act = (run: () => void) => {
    e.preventDefault();
    run();
    return true;
  };

  if (mod && key.toLowerCase() === 'z') return act(e.shiftKey ? () => doc.redo() : () => doc.undo());
  if (mod && key === 'y') return act(() => doc.redo());
  if (mod && key === 'f') return act(() => view.toggleSearch());
  if (key === 'Tab') return act(() => doc.addChild(selected ?? 'root'));
  if (key === 'Enter' && selected) {
    return act(mod ? () => doc.startEditing(selected) : () => doc.addSibling(selected));
  }
  if ((key === 'Delete' || key === 'Backspace') && selected) return act(() => doc.deleteNode(selected));
  if (key === 'F2' && selected) return act(() => doc.startEditing(selected));
  const direction = arrows[key];
  if (direction) return act(() => doc.navigateToNode(direction));
  if (key === 'Escape') {
    // Leaves the default alone: other Escape listeners (presentation, dialogs) still see it.
    doc.selectNode(null);
    view.closeContextMenu();
    return true;
  }
  return false;
}

/** The window listener, reading both stores afresh at every key press. */
export function createCanvasKeyHandler(
  docStore: Readable<KeyDocumentState>,
  viewStore: Readable<KeyViewState>,
): (e: KeyboardEvent) => void {
  return (e) => {
    handleCanvasKey(e, docStore.getState(), viewStore.getState());
  };
}
