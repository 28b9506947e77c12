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
// Inputs that take no typed text: they are pressed like buttons.
const pressedInputTypes = new Set(['button', 'submit', 'reset', 'image', 'checkbox', 'radio']);

function asElement(target: EventTarget | null): HTMLElement | null {
  return target && typeof (target as Element).tagName === 'string' ? (target as HTMLElement) : null;
}

function isPressedControl(el: HTMLElement): boolean {
  const tag = el.tagName.toUpperCase();
  return tag === 'BUTTON' || (tag === 'INPUT' && pressedInputTypes.has((el as HTMLInputElement).type));
}

/**
 * True when every key press belongs to the target: a field that takes typed text (inputs, text areas,
 * selects), a slider (its arrows), an editable element, or a typing panel. A button is not one: with
 * the focus on a button the map's keys still act, except the two that press it.
 */
export function isTypingTarget(target: EventTarget | null): boolean {
  const el = asElement(target);
  if (!el) return false;
  const tag = el.tagName.toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT' || (tag === 'INPUT' && !isPressedControl(el))) return true;
  if (el.isContentEditable) return true;
  const editable = el.getAttribute?.('contenteditable');
  if (editable !== null && editable !== undefined && editable !== 'false') return true;
  return typeof el.closest === 'function' && el.closest(typingPanels) !== null;
}

/** Enter and Space on a focused button (reached with the Tab key) press the button. */
export function isButtonPress(e: Pick<KeyPress, 'key' | 'target'>): boolean {
  const el = asElement(e.target);
  return !!el && (e.key === 'Enter' || e.key === ' ') && isPressedControl(el);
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
  if (isTypingTarget(e.target) || isButtonPress(e)) return false;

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
