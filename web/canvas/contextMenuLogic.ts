// What the node context menu decides without drawing: where it opens and whether the sort tools
// may offer the formula-link layout.
import type { MindMapNode } from '../document/records';

export const menuMargin = 8;

/** The menu's place: at the pointer, pushed inside the window by the margin, never past its top-left. */
export function placeMenu(
  x: number, y: number, width: number, height: number, windowWidth: number, windowHeight: number,
): { left: number; top: number } {
  let left = x;
  let top = y;
  if (left + width > windowWidth - menuMargin) left = windowWidth - width - menuMargin;
  if (top + height > windowHeight - menuMargin) top = windowHeight - height - menuMargin;
  if (left < menuMargin) left = menuMargin;
  if (top < menuMargin) top = menuMargin;
  return { left, top };
}

const braceName = /\{[^}]+\}/;

/** Whether any formula of any node, collapsed branches included, names something in braces. */
export function hasFormulaLinks(root: MindMapNode): boolean {
  const stack: MindMapNode[] = [root];
  while (stack.length) {
    const node = stack.pop()!;
    const formulas = node.formulas;
    if (formulas && typeof formulas === 'object') {
      for (const key in formulas) {
        const text = (formulas as Record<string, unknown>)[key];
        if (typeof text === 'string' && braceName.test(text)) return true;
      }
    }
    if (Array.isArray(node.children)) for (const child of node.children) stack.push(child);
  }
  return false;
}
