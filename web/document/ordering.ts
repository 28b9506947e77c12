// Orders of sibling nodes: sorting by a key, balancing the root's two sides by branch size, and the
// link-affinity order that keeps linked branches next to each other and on one side of the root.
// Pure functions over published trees: a node whose order does not change is returned as it was,
// so a reorder copies only the nodes on the paths to the lists it changed.
import type { MindMapNode } from './records';
import { collectSubtreeIds, countDescendants, priorityRank, type LinkMap } from './tree';

export type SortDirection = 'asc' | 'desc';
type Compare = (a: MindMapNode, b: MindMapNode) => number;

// Locale-aware comparisons of the user's default locale: "alphabetical" ignores case and accents,
// "type" keeps the default sensitivity. Neither compares digits as numbers. Each collator is made on its
// first sort: making one loads the locale's collation data, several milliseconds the start need not wait for.
let baseCollator: Intl.Collator | null = null;
let defaultCollator: Intl.Collator | null = null;
const textOf = (value: unknown) => (typeof value === 'string' ? value : '');
const progressOf = (node: MindMapNode) => (typeof node.progress === 'number' ? node.progress : 0);
const childCount = (node: MindMapNode) => (Array.isArray(node.children) ? node.children.length : 0);

export const sortKeys: Readonly<Record<string, Compare>> = Object.freeze({
  alphabetical: (a, b) => (baseCollator ??= new Intl.Collator(undefined, { sensitivity: 'base' })).compare(textOf(a.text), textOf(b.text)),
  'child-count': (a, b) => childCount(a) - childCount(b),
  'subtree-size': (a, b) => countDescendants(a) - countDescendants(b),
  priority: (a, b) => priorityRank(a) - priorityRank(b),
  progress: (a, b) => progressOf(a) - progressOf(b),
  type: (a, b) => (defaultCollator ??= new Intl.Collator(undefined)).compare(textOf(a.type), textOf(b.type)),
});

/** The comparison of a key in a direction ("desc" negates it; anything else is "asc"), or null for an unknown key. */
export function comparatorFor(key: string, direction?: string): Compare | null {
  if (!Object.prototype.hasOwnProperty.call(sortKeys, key)) return null;
  const compare = sortKeys[key];
  return direction === 'desc' ? (a, b) => compare(b, a) : compare;
}

/**
 * Sorts a list stably by precomputed numbers when the key allows, so a comparison costs no tree walk.
 * Equal items keep their order in both directions.
 */
function sortList(list: MindMapNode[], key: string, compare: Compare, direction?: string): MindMapNode[] {
  if (key === 'subtree-size') {
    const sign = direction === 'desc' ? -1 : 1;
    const sizes = new Map(list.map((n) => [n, countDescendants(n)]));
    return list.slice().sort((a, b) => sign * (sizes.get(a)! - sizes.get(b)!));
  }
  return list.slice().sort(compare);
}

const sameOrder = (a: MindMapNode[], b: MindMapNode[]) => a.every((node, i) => node === b[i]);

/** The node with its children sorted, or the node itself when the order stays. */
export function sortChildrenOf(node: MindMapNode, key: string, compare: Compare, direction?: string): MindMapNode {
  const sorted = sortList(node.children, key, compare, direction);
  return sameOrder(sorted, node.children) ? node : { ...node, children: sorted };
}

/** The node with the children of itself and of every descendant sorted, collapsed branches included. */
export function sortSubtree(node: MindMapNode, key: string, compare: Compare, direction?: string): MindMapNode {
  let changed = false;
  const children = node.children.map((child) => {
    const next = child.children.length > 0 ? sortSubtree(child, key, compare, direction) : child;
    if (next !== child) changed = true;
    return next;
  });
  const sorted = children.length >= 2 ? sortList(children, key, compare, direction) : children;
  if (!changed && sameOrder(sorted, node.children)) return node;
  return { ...node, children: sorted };
}

/**
 * Children dealt to two lists by branch size, largest first: each goes to the first list while its
 * weight (nodes in its members' subtrees) is not above the second's; the lists then alternate, so at
 * the root the first list takes the right side.
 */
export function balanceChildren(node: MindMapNode): MindMapNode {
  const sizes = new Map(node.children.map((c) => [c, countDescendants(c)]));
  const bySize = node.children.slice().sort((a, b) => sizes.get(b)! - sizes.get(a)!);
  const first: MindMapNode[] = [];
  const second: MindMapNode[] = [];
  let firstWeight = 0;
  let secondWeight = 0;
  for (const child of bySize) {
    const weight = sizes.get(child)! + 1;
    if (firstWeight <= secondWeight) {
      first.push(child);
      firstWeight += weight;
    } else {
      second.push(child);
      secondWeight += weight;
    }
  }
  const order = interleave(first, second);
  return sameOrder(order, node.children) ? node : { ...node, children: order };
}

function interleave<T>(a: T[], b: T[]): T[] {
  const out: T[] = [];
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if (i < a.length) out.push(a[i]);
    if (i < b.length) out.push(b[i]);
  }
  return out;
}

/** Lists of up to this many items are ordered by trying every order; longer ones by a greedy walk. */
export const exhaustiveOrderLimit = 8;

/**
 * The affinity matrix of siblings: entry [i][j] counts the link-map entries from a node of child i's
 * subtree to a node of child j's subtree. Links inside one child's subtree, or leaving all of them, add nothing.
 */
export function siblingAffinity(children: MindMapNode[], links: LinkMap): number[][] {
  const n = children.length;
  const aff = Array.from({ length: n }, () => new Array<number>(n).fill(0));
  const owner = new Map<string, number>();
  const subtrees = children.map((c) => collectSubtreeIds(c));
  subtrees.forEach((ids, i) => ids.forEach((id) => owner.set(id, i)));
  subtrees.forEach((ids, i) => {
    for (const x of ids) {
      for (const y of links.get(x) ?? []) {
        const j = owner.get(y);
        // The map is symmetric, so counting from the lower index fills both halves alike.
        if (j !== undefined && j > i) {
          aff[i][j]++;
          aff[j][i]++;
        }
      }
    }
  });
  return aff;
}

/** Groups of linked siblings: breadth first from the lowest index not yet grouped, scanning upward. */
export function affinityComponents(aff: number[][]): number[][] {
  const n = aff.length;
  const grouped = new Array<boolean>(n).fill(false);
  const groups: number[][] = [];
  for (let start = 0; start < n; start++) {
    if (grouped[start]) continue;
    grouped[start] = true;
    const group = [start];
    for (let k = 0; k < group.length; k++) {
      const i = group[k];
      for (let j = 0; j < n; j++) {
        if (!grouped[j] && aff[i][j] > 0) {
          grouped[j] = true;
          group.push(j);
        }
      }
    }
    groups.push(group);
  }
  return groups;
}

/** Sum over all pairs of positions of their distance times their affinity. */
export function orderCost(order: number[], aff: number[][]): number {
  let cost = 0;
  for (let i = 0; i < order.length; i++) {
    for (let j = i + 1; j < order.length; j++) cost += (j - i) * aff[order[i]][order[j]];
  }
  return cost;
}

/**
 * Orders item indices so that linked items stand close: the least-cost order among all orders up to
 * the exhaustive limit (the given order, then the first one generated, wins a tie), a greedy walk beyond.
 */
export function orderByAffinity(items: number[], aff: number[][]): number[] {
  if (items.length <= 2) return items.slice();
  if (items.length <= exhaustiveOrderLimit) return leastCostOrder(items, aff);
  return greedyOrder(items, aff);
}

function leastCostOrder(items: number[], aff: number[][]): number[] {
  const current = items.slice();
  const n = current.length;
  let best = current.slice();
  let bestCost = orderCost(current, aff);
  // Positions are filled from the first; the cost of a prefix never falls as it grows (all terms are
  // non-negative), so a prefix that already costs as much as the best cannot win and is skipped.
  const fill = (p: number, cost: number) => {
    if (cost >= bestCost) return;
    if (p === n) {
      best = current.slice();
      bestCost = cost;
      return;
    }
    for (let k = p; k < n; k++) {
      [current[p], current[k]] = [current[k], current[p]];
      let added = 0;
      for (let q = 0; q < p; q++) added += (p - q) * aff[current[q]][current[p]];
      fill(p + 1, cost + added);
      [current[p], current[k]] = [current[k], current[p]];
    }
  };
  fill(0, 0);
  return best;
}

function greedyOrder(items: number[], aff: number[][]): number[] {
  const total = (i: number) => items.reduce((sum, j) => sum + aff[i][j], 0);
  let start = items[0];
  let startSum = total(start);
  for (const i of items) {
    const sum = total(i);
    if (sum > startSum) {
      start = i;
      startSum = sum;
    }
  }
  const visited = new Set<number>();
  const result: number[] = [];
  // A depth-first walk with its own stack: each frame holds the neighbours still to visit, strongest first.
  const visit = (i: number) => {
    visited.add(i);
    result.push(i);
    const next = items.filter((j) => !visited.has(j) && aff[i][j] > 0).sort((a, b) => aff[i][b] - aff[i][a]);
    return { next, k: 0 };
  };
  const stack = [visit(start)];
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.k >= frame.next.length) {
      stack.pop();
      continue;
    }
    const j = frame.next[frame.k++];
    if (!visited.has(j)) stack.push(visit(j));
  }
  for (const i of items) if (!visited.has(i)) result.push(i);
  return result;
}

/** The children's new order at one level, as indices into the children. */
function affinityOrder(aff: number[][], isRoot: boolean): number[] {
  const groups = affinityComponents(aff).map((g) => (g.length >= 2 ? orderByAffinity(g, aff) : g));
  const rowSum = aff.map((row) => row.reduce((a, b) => a + b, 0));
  const weight = new Map(groups.map((g) => [g, g.reduce((sum, i) => sum + rowSum[i], 0)]));
  groups.sort((a, b) => weight.get(b)! - weight.get(a)!);
  if (!isRoot) return groups.flat();

  // At the root each group goes whole to the side it is more linked to: right on a tie while the
  // right side holds no more children than the left.
  const right: number[] = [];
  const left: number[] = [];
  const towards = (group: number[], side: number[]) =>
    group.reduce((sum, i) => sum + side.reduce((s, m) => s + aff[i][m], 0), 0);
  for (const group of groups) {
    const toRight = towards(group, right);
    const toLeft = towards(group, left);
    const goRight = toRight !== toLeft ? toRight > toLeft : right.length <= left.length;
    (goRight ? right : left).push(...group);
  }
  return interleave(orderByAffinity(right, aff), orderByAffinity(left, aff));
}

/**
 * The node's subtree with every list of siblings in link-affinity order. At the top of the tree
 * (`isRoot`) linked groups also share a side: the right side takes the even positions, the left the odd.
 */
export function reorderByAffinity(node: MindMapNode, links: LinkMap, isRoot: boolean): MindMapNode {
  let order = node.children;
  if (order.length >= 2) {
    const aff = siblingAffinity(order, links);
    if (aff.some((row) => row.some((v) => v > 0))) {
      const children = order;
      order = affinityOrder(aff, isRoot).map((i) => children[i]);
    }
  }
  let changed = !sameOrder(order, node.children);
  const children = order.map((child) => {
    const next = reorderByAffinity(child, links, false);
    if (next !== child) changed = true;
    return next;
  });
  return changed ? { ...node, children } : node;
}
