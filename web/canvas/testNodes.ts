// Small node factory for the canvas tests: every field a node of the editor has, with defaults.
import type { MindMapNode } from '../document/records';

let counter = 0;

export function testNode(text: string, overrides: Partial<MindMapNode> = {}): MindMapNode {
  counter += 1;
  return {
    id: `n${counter}`,
    text,
    type: 'text',
    imageUrl: '',
    size: null,
    children: [],
    collapsed: false,
    notes: '',
    markers: [],
    formulas: {},
    vars: {},
    actions: [],
    style: { backgroundColor: null, textColor: null, borderColor: null, shape: 'rounded-rect', fontSize: null },
    ...overrides,
  };
}
