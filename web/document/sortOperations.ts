// The document store's reordering operations: sorting children by a key, balancing branches and
// the link-affinity clean-ups. Each tests its preconditions, records one history step, then
// publishes the reordered tree; none adds or removes a node.
import type { AnchorOverrides, ManualPositions, MindMapNode, Relationship } from './records';
import { buildLinkMap, findNode, relationshipLinks, type LinkMap } from './tree';
import { updateNode } from './edit';
import {
  balanceChildren,
  comparatorFor,
  reorderByAffinity,
  sortChildrenOf,
  sortSubtree,
  type SortDirection,
} from './ordering';

export interface SortOperations {
  sortChildren(id: string, key: string, direction?: SortDirection): void;
  sortAllDescendants(id: string, key: string, direction?: SortDirection): void;
  /** Without an id it balances the top of the tree. */
  balanceTree(id?: string | null): void;
  cleanRelationshipLayout(id?: string | null): void;
  cleanFormulaLayout(id?: string | null): void;
}

/** What the operations need of the document store. */
export interface SortHostState {
  root: MindMapNode;
  relationships: Relationship[];
  manualPositions: ManualPositions;
  anchorOverrides: AnchorOverrides;
  _pushHistory(): void;
}

type Get = () => SortHostState;
type Set = (partial: Partial<SortHostState>) => void;

export function sortOperations(get: Get, set: Set): SortOperations {
  /** Replaces the node with its reordered self; the tree stays when the order did not change. */
  const publish = (id: string, reorder: (node: MindMapNode) => MindMapNode) => {
    const root = get().root;
    const next = updateNodeIfChanged(root, id, reorder);
    if (next !== root) set({ root: next });
  };

  // The clean-ups return every dragged node and edge end to its default place, whatever the order did.
  const affinityLayout = (id: string | null | undefined, links: LinkMap) => {
    get()._pushHistory();
    const s = get();
    const target = id ? findNode(s.root, id) : s.root;
    let root = s.root;
    if (target) {
      // The top of the loaded tree, whatever its id, is the one whose sides are dealt.
      const isTop = target === s.root;
      root = updateNodeIfChanged(root, target.id, (n) => reorderByAffinity(n, links, isTop));
    }
    const empty = <T extends object>(map: T): T => (Object.keys(map).length === 0 ? map : ({} as T));
    set({
      ...(root !== s.root ? { root } : {}),
      manualPositions: empty(s.manualPositions),
      anchorOverrides: empty(s.anchorOverrides),
    });
  };

  return {
    sortChildren(id, key, direction = 'asc') {
      const node = findNode(get().root, id);
      if (!node || node.children.length < 2) return;
      get()._pushHistory();
      const compare = comparatorFor(key, direction);
      if (compare) publish(id, (n) => sortChildrenOf(n, key, compare, direction));
    },

    sortAllDescendants(id, key, direction = 'asc') {
      if (!findNode(get().root, id)) return;
      get()._pushHistory();
      const compare = comparatorFor(key, direction);
      if (compare) publish(id, (n) => sortSubtree(n, key, compare, direction));
    },

    balanceTree(id) {
      const node = id ? findNode(get().root, id) : get().root;
      if (!node || node.children.length < 2) return;
      get()._pushHistory();
      publish(node.id, balanceChildren);
    },

    cleanRelationshipLayout(id) {
      const relationships = get().relationships;
      if (relationships.length === 0) return;
      affinityLayout(id, relationshipLinks(relationships));
    },

    cleanFormulaLayout(id) {
      // Formula references alone, indexed by name exactly as new nodes are placed.
      const links = buildLinkMap([], get().root);
      if (links.size === 0) return;
      affinityLayout(id, links);
    },
  };
}

/** `updateNode` with a node-returning change; the tree itself when the change returns the node unchanged. */
function updateNodeIfChanged(tree: MindMapNode, id: string, change: (node: MindMapNode) => MindMapNode): MindMapNode {
  let changed = false;
  const next = updateNode(tree, id, (copy) => {
    const result = change(copy);
    if (result !== copy) {
      changed = true;
      copy.children = result.children;
    }
  });
  return changed ? next : tree;
}
