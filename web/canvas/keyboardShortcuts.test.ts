// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { handleCanvasKey, isTypingTarget, type KeyDocumentState, type KeyViewState } from './keyboardShortcuts';

function fakes(selected: string | null = 'n1', extra: Partial<KeyDocumentState & KeyViewState> = {}) {
  const calls: string[] = [];
  const doc: KeyDocumentState = {
    selectedNodeId: selected,
    editingNodeId: null,
    undo: () => calls.push('undo'),
    redo: () => calls.push('redo'),
    addChild: (id) => calls.push(`addChild ${id}`),
    addSibling: (id) => calls.push(`addSibling ${id}`),
    deleteNode: (id) => { calls.push(`deleteNode ${id}`); },
    startEditing: (id) => { calls.push(`startEditing ${id}`); },
    navigateToNode: (d) => { calls.push(`navigate ${d}`); },
    selectNode: (id) => { calls.push(`selectNode ${id}`); },
    ...extra,
  };
  const view: KeyViewState = {
    showSearch: false,
    toggleSearch: () => { calls.push('toggleSearch'); },
    closeContextMenu: () => { calls.push('closeContextMenu'); },
    ...extra,
  };
  return { calls, doc, view };
}

function press(key: string, mods: { ctrl?: boolean; meta?: boolean; shift?: boolean } = {}, target: EventTarget | null = document.body) {
  const e = {
    key, ctrlKey: !!mods.ctrl, metaKey: !!mods.meta, shiftKey: !!mods.shift, target,
    prevented: false,
    preventDefault() { this.prevented = true; },
  };
  return e;
}

describe('canvas key table', () => {
  it.each([
    // key, modifiers, selection, expected calls, default prevented
    ['z', { ctrl: true }, 'n1', ['undo'], true],
    ['z', { meta: true }, 'n1', ['undo'], true],
    ['Z', { ctrl: true, shift: true }, 'n1', ['redo'], true],
    ['z', { ctrl: true, shift: true }, 'n1', ['redo'], true],
    ['y', { ctrl: true }, 'n1', ['redo'], true],
    ['Y', { ctrl: true, shift: true }, 'n1', [], false],
    ['f', { ctrl: true }, 'n1', ['toggleSearch'], true],
    ['F', { ctrl: true, shift: true }, 'n1', [], false],
    ['Tab', {}, 'n1', ['addChild n1'], true],
    ['Tab', {}, null, ['addChild root'], true],
    ['Enter', { ctrl: true }, 'n1', ['startEditing n1'], true],
    ['Enter', { meta: true }, 'n1', ['startEditing n1'], true],
    ['Enter', {}, 'n1', ['addSibling n1'], true],
    ['Enter', {}, 'root', ['addSibling root'], true],
    ['Enter', {}, null, [], false],
    ['Delete', {}, 'n1', ['deleteNode n1'], true],
    ['Backspace', {}, 'n1', ['deleteNode n1'], true],
    ['Delete', {}, null, [], false],
    ['F2', {}, 'n1', ['startEditing n1'], true],
    ['F2', {}, null, [], false],
    ['ArrowRight', {}, 'n1', ['navigate child'], true],
    ['ArrowLeft', {}, 'n1', ['navigate parent'], true],
    ['ArrowDown', {}, 'n1', ['navigate next-sibling'], true],
    ['ArrowUp', {}, null, ['navigate prev-sibling'], true],
    ['Escape', {}, 'n1', ['selectNode null', 'closeContextMenu'], false],
    ['z', {}, 'n1', [], false],
    ['a', {}, 'n1', [], false],
  ] as const)('%s %j with selection %s', (key, mods, selected, expected, prevented) => {
    const { calls, doc, view } = fakes(selected);
    const e = press(key, mods);
    handleCanvasKey(e, doc, view);
    expect(calls).toEqual(expected);
    expect(e.prevented).toBe(prevented);
  });

  it('is suspended while a node is edited or the search is open', () => {
    for (const extra of [{ editingNodeId: 'n1' }, { showSearch: true }]) {
      const { calls, doc, view } = fakes('n1', extra);
      const e = press('Delete');
      expect(handleCanvasKey(e, doc, view)).toBe(false);
      expect(calls).toEqual([]);
      expect(e.prevented).toBe(false);
    }
  });
});

describe('typing targets', () => {
  function make(html: string, pick: string): Element {
    document.body.innerHTML = html;
    return document.querySelector(pick)!;
  }

  it.each([
    ['<input type="text">', 'input', true],
    ['<input type="range">', 'input', true],
    ['<input>', 'input', true],
    ['<input type="number">', 'input', true],
    ['<input type="checkbox">', 'input', false],
    ['<input type="submit">', 'input', false],
    ['<select><option>a</option></select>', 'select', true],
    ['<textarea></textarea>', 'textarea', true],
    ['<button>Go</button>', 'button', false],
    ['<button><svg><path></path></svg></button>', 'path', false],
    ['<div contenteditable="true"><b>x</b></div>', 'div', true],
    ['<div contenteditable=""></div>', 'div', true],
    ['<div class="brainstorm-panel"><span>x</span></div>', 'span', true],
    ['<div class="mindful-input"><p>x</p></div>', 'p', true],
    ['<div class="comments-panel"><p>x</p></div>', 'p', true],
    ['<div class="canvas-container"><svg></svg></div>', 'div', false],
    ['<div contenteditable="false"></div>', 'div', false],
  ])('%s is %s', (html, pick, typing) => {
    expect(isTypingTarget(make(html, pick))).toBe(typing);
  });

  it('a focused button keeps Enter and Space; the map keys still act', () => {
    const button = make('<button>Go</button>', 'button');
    const { calls, doc, view } = fakes('n1');
    for (const key of ['Enter', ' ']) {
      const e = press(key, {}, button);
      handleCanvasKey(e, doc, view);
      expect(e.prevented).toBe(false);
    }
    expect(calls).toEqual([]);
    for (const [key, mods] of [['z', { ctrl: true }], ['Delete', {}], ['ArrowLeft', {}], ['Tab', {}]] as const) {
      handleCanvasKey(press(key, mods, button), doc, view);
    }
    expect(calls).toEqual(['undo', 'deleteNode n1', 'navigate parent', 'addChild n1']);
  });

  it('window and document targets are not typing targets', () => {
    expect(isTypingTarget(window)).toBe(false);
    expect(isTypingTarget(document)).toBe(false);
    expect(isTypingTarget(null)).toBe(false);
  });
});
