// Editing a node's text in place: a rich-text box laid over the node at the current zoom, with a
// formatting bar at the top of the window. The box holds HTML; the commit turns it back into Markdown.
import {
  useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState,
  type CSSProperties, type FocusEvent, type KeyboardEvent, type MouseEvent, type ReactNode,
} from 'react';
import { useStore } from 'zustand';
import type { StoreApi } from 'zustand/vanilla';
import type { MindMapNode } from '../document/records';
import { findLaidOutNode, type NodeBox, type NodePositions } from './layout';
import { drawnFontSize } from './drawnValues';
import { htmlToMarkdown } from './htmlToMarkdown';
import { renderNodeMarkdown } from './markdown';
import './inlineEditor.css';

/** What the editor needs of the document store. */
export interface EditorDocState {
  root: MindMapNode;
  editingNodeId: string | null;
  nodePositions: NodePositions;
  updateNodeText(id: string, text: string): void;
  addChild(parentId?: string | null): unknown;
  resetLockIdleTimer(): void;
  /** When present, the idle timer's end commits through this handler instead of dropping the text. */
  setLockIdleHandler?(handler: (() => void) | null): void;
  stopEditing?(): void;
}

export interface EditorViewState {
  zoom: number;
  panX: number;
  panY: number;
}

export const editorTextColors = [
  '#ff4444', '#ff8800', '#ffcc00', '#44ff88', '#44aaff', '#c678dd', '#ff44aa', '#ffffff', '#888888',
];

/** Delay before the box takes the focus, and before Tab's new child is added. */
export const editorFocusDelayMs = 10;
export const tabChildDelayMs = 20;

/** The node text's drawing size: the stored size, else 20 for the root, else 14. */
export function editorFontSize(node: MindMapNode | null, isRoot: boolean): number {
  return drawnFontSize(node?.style?.fontSize) ?? (isRoot ? 20 : 14);
}

/** Where the box sits inside the container, in client pixels. */
export function editorPlacement(box: NodeBox, view: EditorViewState, fontSize: number) {
  return {
    left: box.x * view.zoom + view.panX - (box.w * view.zoom) / 2,
    top: box.y * view.zoom + view.panY - (box.h * view.zoom) / 2,
    width: box.w * view.zoom,
    minHeight: box.h * view.zoom,
    fontSize: fontSize * view.zoom,
  };
}

/** The pan that brings a laid-out node's box inside a view of the given size (see `panToShow`). */
export function panToShowBox(box: NodeBox, view: EditorViewState, size: { width: number; height: number }) {
  const { left, top, width, minHeight } = editorPlacement(box, view, 0);
  return panToShow({ left, top, width, height: minHeight }, view, size.width, size.height);
}

/**
 * The pan that brings a placed box inside a view of the given size, `margin` pixels clear of its edges, moving
 * as little as it can; null when the box is already inside. A box larger than the view keeps its top left in.
 */
export function panToShow(
  place: { left: number; top: number; width: number; height: number },
  view: EditorViewState,
  width: number,
  height: number,
  margin = 40,
): { x: number; y: number } | null {
  const shift = (start: number, size: number, room: number) => {
    if (start < margin || size > room - 2 * margin) return margin - start;
    if (start + size > room - margin) return room - margin - (start + size);
    return 0;
  };
  const dx = shift(place.left, place.width, width);
  const dy = shift(place.top, place.height, height);
  return dx === 0 && dy === 0 ? null : { x: view.panX + dx, y: view.panY + dy };
}

/** Markdown of the open editor box, trimmed; "" without a box. */
export function readEditorMarkdown(box: HTMLElement | null = document.querySelector('.node-edit-rich')): string {
  return box ? htmlToMarkdown(box.innerHTML).trim() : '';
}

/**
 * Fills the box with rendered node text. The renderer puts line feeds between blocks, which the box's
 * preserved white space would show as empty lines; those separators are dropped (code blocks keep theirs).
 */
export function loadEditorHtml(box: HTMLElement, html: string): void {
  box.innerHTML = html;
  const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
  const separators: Node[] = [];
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    const text = t.textContent ?? '';
    if (text.includes('\n') && text.trim() === '' && !t.parentElement?.closest('pre')) separators.push(t);
  }
  for (const t of separators) t.parentNode?.removeChild(t);
}

/** Applies a rich-text editing command to the box's selection. */
export function runEditCommand(box: HTMLElement, command: string, value?: string): void {
  box.focus({ preventScroll: true });
  document.execCommand(command, false, value);
}

/** Wraps the current selection in a new element of the tag (used for inline code). */
export function wrapSelection(box: HTMLElement, tag: string): void {
  const sel = window.getSelection();
  if (!sel || sel.rangeCount === 0) return;
  const range = sel.getRangeAt(0);
  if (!box.contains(range.commonAncestorContainer)) return;
  const el = document.createElement(tag);
  try {
    range.surroundContents(el);
  } catch {
    // The range cuts through an element: move its plain text into the new one.
    el.textContent = sel.toString();
    range.deleteContents();
    range.insertNode(el);
  }
  box.focus({ preventScroll: true });
}

interface ToolButton {
  title: string;
  face: ReactNode;
  style?: CSSProperties;
  act: (box: HTMLElement) => void;
}

const listIcon = (
  <svg width="14" height="14" viewBox="0 0 14 14" fill="none">
    <path d="M3 4h8M3 7h5M3 10h8" stroke="currentColor" strokeWidth="1.5" />
  </svg>
);
const ruleIcon = (
  <svg width="14" height="14" viewBox="0 0 14 14" fill="none">
    <line x1="2" y1="7" x2="12" y2="7" stroke="currentColor" strokeWidth="1.5" />
  </svg>
);
const colourIcon = (
  <svg width="14" height="14" viewBox="0 0 14 14">
    <text x="3" y="10" fontSize="10" fontWeight="700" fill="currentColor">A</text>
    <rect x="1" y="12" width="12" height="2" rx="0.5" fill="#ff4444" />
  </svg>
);

// Groups of buttons, in the bar's order; a divider stands between groups.
const toolGroups: ToolButton[][] = [
  [
    { title: 'Bold (Ctrl+B)', face: 'B', style: { fontWeight: 800, fontSize: 13 }, act: (b) => runEditCommand(b, 'bold') },
    { title: 'Italic (Ctrl+I)', face: 'I', style: { fontStyle: 'italic', fontSize: 13 }, act: (b) => runEditCommand(b, 'italic') },
    { title: 'Strikethrough', face: 'S', style: { textDecoration: 'line-through', fontSize: 12 }, act: (b) => runEditCommand(b, 'strikeThrough') },
    { title: 'Underline (Ctrl+U)', face: 'U', style: { textDecoration: 'underline', fontSize: 12 }, act: (b) => runEditCommand(b, 'underline') },
    { title: 'Code', face: '</>', style: { fontFamily: 'monospace', fontSize: 11 }, act: (b) => wrapSelection(b, 'code') },
  ],
  [
    { title: 'Heading 1', face: 'H1', style: { fontWeight: 700, fontSize: 14 }, act: (b) => runEditCommand(b, 'formatBlock', 'h1') },
    { title: 'Heading 2', face: 'H2', style: { fontWeight: 600, fontSize: 13 }, act: (b) => runEditCommand(b, 'formatBlock', 'h2') },
    { title: 'Heading 3', face: 'H3', style: { fontWeight: 500, fontSize: 12 }, act: (b) => runEditCommand(b, 'formatBlock', 'h3') },
    { title: 'Normal text', face: '¶', style: { fontSize: 12 }, act: (b) => runEditCommand(b, 'formatBlock', 'p') },
  ],
  [
    { title: 'Bullet List', face: listIcon, act: (b) => runEditCommand(b, 'insertUnorderedList') },
    { title: 'Divider', face: ruleIcon, act: (b) => runEditCommand(b, 'insertHorizontalRule') },
  ],
];

/**
 * The formatting bar over the open editor box. `idle`: drawn hidden while no node is edited (see
 * `useWarmToolbar`); it takes no pointer and is not read out.
 */
export function EditToolbar({ box, idle = false }: { box: HTMLElement | null; idle?: boolean }) {
  const [colorsOpen, setColorsOpen] = useState(false);
  // The colour panel closes with the editor; the next edit opens the bar with it closed.
  if (idle && colorsOpen) setColorsOpen(false);
  const colourRef = useRef<HTMLDivElement>(null);

  // A press anywhere outside the colour control closes the swatch panel.
  useEffect(() => {
    if (!colorsOpen) return;
    const onDown = (e: globalThis.MouseEvent) => {
      if (!colourRef.current?.contains(e.target as Node)) setColorsOpen(false);
    };
    document.addEventListener('mousedown', onDown, true);
    return () => document.removeEventListener('mousedown', onDown, true);
  }, [colorsOpen]);

  // Buttons act on press with the default prevented, so the box keeps the focus and its selection.
  const press = (act: (b: HTMLElement) => void) => (e: MouseEvent) => {
    e.preventDefault();
    if (box) act(box);
  };

  return (
    <div className={idle ? 'edit-toolbar edit-toolbar-idle' : 'edit-toolbar'} aria-hidden={idle || undefined}
      onMouseDown={(e) => e.preventDefault()}>
      {toolGroups.map((group, i) => (
        <span key={i} style={{ display: 'contents' }}>
          {i > 0 && <div className="edit-toolbar-divider" />}
          {group.map((b) => (
            <button key={b.title} type="button" className="edit-toolbar-btn" title={b.title} style={b.style} onMouseDown={press(b.act)}>
              {b.face}
            </button>
          ))}
        </span>
      ))}
      <div className="edit-toolbar-divider" />
      <div className="edit-toolbar-color-wrapper" ref={colourRef}>
        <button
          type="button"
          className="edit-toolbar-btn"
          title="Text Color"
          onMouseDown={(e) => { e.preventDefault(); setColorsOpen((open) => !open); }}
        >
          {colourIcon}
        </button>
        {colorsOpen && (
          <div className="edit-toolbar-colors">
            {editorTextColors.map((colour) => (
              <button
                key={colour}
                type="button"
                className="edit-toolbar-color-swatch"
                title={colour}
                style={{ background: colour }}
                onMouseDown={(e) => {
                  e.preventDefault();
                  if (box) runEditCommand(box, 'foreColor', colour);
                  setColorsOpen(false);
                }}
              />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}

/**
 * Lays out an editor box once, hidden, and takes it out again: the first editable box a page lays out sets
 * up the engine's editing and the box's font, some milliseconds that would otherwise fall on the first edit.
 */
function warmEditorBox(): void {
  const box = document.createElement('div');
  box.className = 'node-text-editing node-edit-rich';
  box.contentEditable = 'true';
  box.style.visibility = 'hidden';
  box.textContent = 'Topic';
  document.body.appendChild(box);
  void box.offsetHeight;
  box.remove();
}

/**
 * Whether the page has painted its first frame since the editor mounted. From then on a hidden formatting
 * bar stays in the page: the first layout of its buttons sets up a face of the text font for every weight
 * and style they show, some twenty milliseconds in the web engine of the desktop program, which would
 * otherwise fall on the first edit; an editor box is warmed then too. At start-up the page is waiting for
 * the project file meanwhile.
 */
function useWarmToolbar(): boolean {
  const [warm, setWarm] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        warmEditorBox();
        setWarm(true);
      }, 0);
    });
    return () => { cancelAnimationFrame(frame); clearTimeout(timer); };
  }, []);
  return warm;
}

/**
 * The editor box and its bar, shown while a node is edited and has a box. Rendered inside the canvas
 * container, which positions it.
 */
export function InlineEditor({ docStore, viewStore, layout }: {
  docStore: Pick<StoreApi<EditorDocState>, 'getState' | 'getInitialState' | 'subscribe'>;
  viewStore: Pick<StoreApi<EditorViewState>, 'getState' | 'getInitialState' | 'subscribe'>;
  /** The canvas's layout of the tree being drawn, which finds the edited node without a search of the map. */
  layout?: NodePositions;
}) {
  const editingId = useStore(docStore, (s) => s.editingNodeId);
  const box = useStore(docStore, (s) => (s.editingNodeId ? s.nodePositions.get(s.editingNodeId) : undefined));
  const root = useStore(docStore, (s) => s.root);
  // Looked up once per change of the tree or of the edited id: the box also renders on every pan and zoom.
  const node = useMemo(() => (editingId ? findLaidOutNode(layout, root, editingId) : null), [layout, root, editingId]);
  const edited = useRef(node);
  edited.current = node;
  const isRoot = editingId !== null && editingId === root.id;
  const zoom = useStore(viewStore, (s) => s.zoom);
  const panX = useStore(viewStore, (s) => s.panX);
  const panY = useStore(viewStore, (s) => s.panY);
  const [boxEl, setBoxEl] = useState<HTMLDivElement | null>(null);
  const holder = useRef<HTMLDivElement>(null);
  // The node whose text the box holds; a commit for any other id (or a second commit) is ignored.
  const loadedFor = useRef<string | null>(null);
  const shown = editingId !== null && box !== undefined;
  const warm = useWarmToolbar();

  const commit = useCallback(() => {
    const id = loadedFor.current;
    const state = docStore.getState();
    if (id === null || state.editingNodeId !== id) return null;
    loadedFor.current = null;
    const text = readEditorMarkdown(boxEl);
    // The box leaves the page with the stored text. WebKit repaints the whole window for a focused box
    // that goes with the selection in it, and only the box's place once the selection is let go.
    const sel = window.getSelection();
    if (boxEl && sel?.anchorNode && boxEl.contains(sel.anchorNode)) sel.removeAllRanges();
    state.updateNodeText(id, text || 'Topic');
    return id;
  }, [docStore, boxEl]);

  // Loading: the node's stored Markdown, rendered.
  useLayoutEffect(() => {
    if (!shown || !boxEl || editingId === null) return;
    if (loadedFor.current === editingId) return;
    loadedFor.current = editingId;
    const stored = edited.current;
    loadEditorHtml(boxEl, renderNodeMarkdown(typeof stored?.text === 'string' ? stored.text : ''));
  }, [shown, boxEl, editingId]);

  // Then the focus, with everything selected so that typing replaces it.
  useEffect(() => {
    if (!shown || !boxEl) return;
    const timer = setTimeout(() => {
      if (!boxEl.isConnected) return;
      // The focus must not scroll the canvas container, which would show the box beside parts of the map
      // that are not drawn and jump back when the edit ends.
      boxEl.focus({ preventScroll: true });
      const range = document.createRange();
      range.selectNodeContents(boxEl);
      const sel = window.getSelection();
      sel?.removeAllRanges();
      sel?.addRange(range);
    }, editorFocusDelayMs);
    return () => clearTimeout(timer);
  }, [shown, boxEl, editingId]);

  useEffect(() => {
    if (!shown) loadedFor.current = null;
  }, [shown]);

  // The idle timer's end keeps what was typed: it commits instead of dropping the text.
  useEffect(() => {
    if (!shown) return;
    const set = docStore.getState().setLockIdleHandler;
    if (typeof set !== 'function') return;
    // A box that has nothing to commit still ends the edit, as the timer would without a handler.
    set(() => { if (commit() === null) docStore.getState().stopEditing?.(); });
    return () => set(null);
  }, [shown, commit, docStore]);

  // Both returns draw the holder and the bar, so opening the editor only puts the box in one and shows the
  // other. The holder stays: WebKit repaints the whole canvas when a child of the canvas's own element goes,
  // and only the box's place when a child of the holder does.
  const toolbar = shown || warm ? <EditToolbar box={shown ? boxEl : null} idle={!shown} /> : null;
  const drawn = (editorBox: JSX.Element | null) => (
    <>
      <div ref={holder} className="node-editor-holder">{editorBox}</div>
      {toolbar}
    </>
  );
  if (!shown || box === undefined) return drawn(null);

  const handleEditorKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      e.stopPropagation();
      commit();
    } else if (e.key === 'Escape') {
      e.stopPropagation();
      commit();
    } else if (e.key === 'Tab') {
      // Stopped too, so the canvas table does not add a second child once editing has ended.
      e.preventDefault();
      e.stopPropagation();
      const id = commit();
      if (id !== null) setTimeout(() => docStore.getState().addChild(id), tabChildDelayMs);
    }
  };

  const onBlur = (e: FocusEvent<HTMLDivElement>) => {
    const next = e.relatedTarget as Element | null;
    if (next && next.closest('.edit-toolbar')) return;
    commit();
  };

  const place = editorPlacement(box, { zoom, panX, panY }, editorFontSize(node, isRoot));

  return drawn(
    <div
      ref={setBoxEl}
      className="node-text-editing node-edit-rich"
      contentEditable
      suppressContentEditableWarning
      spellCheck={false}
      style={place}
      onKeyDown={handleEditorKey}
      onInput={() => docStore.getState().resetLockIdleTimer()}
      onBlur={onBlur}
    />,
  );
}
