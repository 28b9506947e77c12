// Whether a tree holds any formula at all, so a map without formulas skips the pass entirely.
// Trees are copy-on-write: an unchanged subtree is the same object, and its answer is remembered.
import type { MindMapNode } from '../document/records';

type NodeLike = Pick<MindMapNode, 'formulas' | 'children'>;

const known = new WeakMap<object, boolean>();

function ownFormula(node: NodeLike): boolean {
  const formulas = node.formulas;
  if (typeof formulas !== 'object' || formulas === null) return false;
  for (const prop in formulas) {
    if (!Object.hasOwn(formulas, prop)) continue;
    const f = (formulas as Record<string, unknown>)[prop];
    if (typeof f === 'string' && f !== '') return true;
  }
  return false;
}

const childrenOf = (node: NodeLike): NodeLike[] => (Array.isArray(node.children) ? node.children : []);

/** True when some node of the tree has a non-empty formula text (what the pass would evaluate). */
export function treeHasFormulas(root: NodeLike): boolean {
  const cached = known.get(root);
  if (cached !== undefined) return cached;
  // Post-order without recursion, so a very deep tree cannot exhaust the stack.
  const stack: { node: NodeLike; done: boolean }[] = [{ node: root, done: false }];
  while (stack.length > 0) {
    const top = stack[stack.length - 1];
    if (known.has(top.node)) { stack.pop(); continue; }
    if (!top.done) {
      top.done = true;
      for (const child of childrenOf(top.node)) if (!known.has(child)) stack.push({ node: child, done: false });
      continue;
    }
    stack.pop();
    let has = ownFormula(top.node);
    for (const child of childrenOf(top.node)) if (has || known.get(child)) { has = true; break; }
    known.set(top.node, has);
  }
  return known.get(root)!;
}
