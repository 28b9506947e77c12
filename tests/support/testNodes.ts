// Small node factory for the canvas tests: an editor node with readable ids.
import type { MindMapNode } from '../../web/document/records';
import { createNode } from '../../web/document/tree';

let counter = 0;

export function testNode(text: string, overrides: Partial<MindMapNode> = {}): MindMapNode {
  counter += 1;
  return createNode(text, { id: `n${counter}`, ...overrides });
}
