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

const hasChildren = (node: NodeLike): boolean => Array.isArray(node.children) && node.children.length > 0;

/**
 * True when some node of the tree has a non-empty formula text (what the pass would evaluate). Only records
 * with children are remembered: most records of a map are leaves, whose own check costs no more than a lookup.
 */
export function treeHasFormulas(root: NodeLike): boolean {
  if (!hasChildren(root)) return ownFormula(root);
  const cached = known.get(root);
  if (cached !== undefined) return cached;
  // Post-order without recursion, so a very deep tree cannot exhaust the stack: a record is answered once
  // the records with children below it are.
  const nodes: NodeLike[] = [root];
  const opened: boolean[] = [false];
  while (nodes.length > 0) {
    const top = nodes.length - 1;
    const node = nodes[top];
    if (!opened[top]) {
      opened[top] = true;
      for (const child of childrenOf(node)) {
        if (hasChildren(child) && !known.has(child)) {
          nodes.push(child);
          opened.push(false);
        }
      }
      continue;
    }
    nodes.pop();
    opened.pop();
    let has = ownFormula(node);
    for (const child of childrenOf(node)) {
      if (has) break;
      has = hasChildren(child) ? known.get(child) === true : ownFormula(child);
    }
    known.set(node, has);
  }
  return known.get(root)!;
}
