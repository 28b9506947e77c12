// Copy-on-write edits of a published tree: only the nodes on the path from the top node to the
// changed node are copied; every other subtree is shared with the tree it came from, which is
// safe because no published node is ever changed in place.
import type { MindMapNode } from './records';
import { pathToParent } from './tree';

/** The nodes from the top node down to the node with that id (pre-order's first match), or null. */
export function pathTo(tree: MindMapNode, id: string): MindMapNode[] | null {
  if (tree.id === id) return [tree];
  // Pre-order compares each child before its subtree, so the first match is the parent's first child of that id.
  const path = pathToParent(tree, id);
  path?.push(path[path.length - 1].children.find((child) => child.id === id)!);
  return path;
}

/**
 * A new tree in which the node with that id is replaced by `change`(a shallow copy of it).
 * `change` may set fields of the copy but must replace, not modify, its lists and records.
 * Without such a node the tree itself is returned.
 */
export function updateNode(
  tree: MindMapNode,
  id: string,
  change: (copy: MindMapNode) => void,
): MindMapNode {
  const path = pathTo(tree, id);
  return path ? updateAlong(path, change) : tree;
}

/** `updateNode` for a path already found, top node first (as `pathTo` and the tree's `pathToParent` give it): the new top node. */
export function updateAlong(path: readonly MindMapNode[], change: (copy: MindMapNode) => void): MindMapNode {
  let replacement: MindMapNode = { ...path[path.length - 1] };
  change(replacement);
  for (let i = path.length - 2; i >= 0; i--) {
    const parent = path[i];
    const old = path[i + 1];
    const children = parent.children.slice();
    children[children.indexOf(old)] = replacement;
    replacement = { ...parent, children };
  }
  return replacement;
}
