import { describe, expect, it } from 'vitest';
import type { MindMapNode, Relationship } from './records';
import {
  buildLinkMap,
  cloneNode,
  collectSubtreeIds,
  countDescendants,
  createDefaultRoot,
  createNode,
  findInsertIndex,
  findNode,
  findNodeByText,
  findParent,
  linkCountBetween,
  newId,
  pathToParent,
  priorityRank,
  subtreeIdSet,
} from './tree';
import { pathTo } from './edit';

const n = (id: string, children: MindMapNode[] = [], extra: Partial<MindMapNode> = {}) =>
  createNode(id, { id, children, ...extra });
const rel = (fromId: string, toId: string): Relationship => ({
  id: `${fromId}-${toId}`,
  fromId,
  toId,
  label: '',
  style: { color: '#555555', dashed: true },
});

// root
// ├─ a ── a1, a2
// ├─ b ── b1
// └─ c
const sample = () => n('root', [n('a', [n('a1'), n('a2')]), n('b', [n('b1')]), n('c')]);

describe('createNode', () => {
  it('has every field at its default, in order, without progress keys', () => {
    const node = createNode('Hello');
    expect(Object.keys(node)).toEqual([
      'id', 'text', 'type', 'imageUrl', 'size', 'children', 'collapsed', 'notes',
      'markers', 'formulas', 'vars', 'actions', 'style',
    ]);
    expect(node).toMatchObject({
      text: 'Hello', type: 'text', imageUrl: '', size: null, children: [], collapsed: false,
      notes: '', markers: [], formulas: {}, vars: {}, actions: [],
    });
    expect(Object.keys(node.style)).toEqual(['backgroundColor', 'textColor', 'borderColor', 'shape', 'fontSize']);
    expect(node.style).toEqual({
      backgroundColor: null, textColor: null, borderColor: null, shape: 'rounded-rect', fontSize: null,
    });
    expect('progress' in node).toBe(false);
    expect('progressLabel' in node).toBe(false);
  });

  it('makes 10-character ids from the url-safe alphabet, fresh each time', () => {
    const ids = new Set(Array.from({ length: 200 }, () => createNode('').id));
    expect(ids.size).toBe(200);
    for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9_-]{10}$/);
    expect(newId(8)).toMatch(/^[A-Za-z0-9_-]{8}$/);
  });

  it('lets overrides replace fields whole (style is not merged) and add new keys', () => {
    const node = createNode('x', { id: 'fixed', style: { borderColor: '#f00' } as never, extra: 1 });
    expect(node.id).toBe('fixed');
    expect(node.style).toEqual({ borderColor: '#f00' });
    expect(node.extra).toBe(1);
  });

  it('gives fresh lists to every node', () => {
    const a = createNode('a');
    const b = createNode('b');
    expect(a.children).not.toBe(b.children);
    expect(a.style).not.toBe(b.style);
  });

  it('makes the default root', () => {
    expect(createDefaultRoot()).toMatchObject({ id: 'root', text: 'Central Topic', children: [] });
  });
});

describe('look-ups', () => {
  const tree = sample();
  it.each([
    ['root', 'root', null],
    ['a2', 'a2', 'a'],
    ['b1', 'b1', 'b'],
    ['c', 'c', 'root'],
    ['missing', null, null],
  ])('findNode / findParent of %s', (id, node, parent) => {
    expect(findNode(tree, id)?.id ?? null).toBe(node);
    expect(findParent(tree, id)?.id ?? null).toBe(parent);
  });

  it('gives the first of two nodes with the same id in pre-order', () => {
    const first = n('dup', [], { text: 'first' });
    const second = n('dup', [], { text: 'second' });
    const tree2 = n('root', [n('x', [first]), second]);
    expect(findNode(tree2, 'dup')).toBe(first);
    expect(findParent(tree2, 'dup')?.id).toBe('x');
    expect(pathToParent(tree2, 'dup')?.map((node) => node.id)).toEqual(['root', 'x']);
    expect(pathTo(tree2, 'dup')?.at(-1)).toBe(first);
  });

  it.each([
    ['central topic', 'root'],
    ['design', 'd1'],
    ['  design', null],
    ['Design', null],
    ['nothing', null],
  ])('findNodeByText(%j)', (search, id) => {
    const tree2 = n('root', [n('d1', [], { text: '  Design ' }), n('d2', [], { text: 'design' })], { text: 'Central Topic' });
    expect(findNodeByText(tree2, search)?.id ?? null).toBe(id);
  });

  it('measures subtrees', () => {
    expect(collectSubtreeIds(tree)).toEqual(['root', 'a', 'a1', 'a2', 'b', 'b1', 'c']);
    expect([...subtreeIdSet(findNode(tree, 'a')!)]).toEqual(['a', 'a1', 'a2']);
    expect(countDescendants(tree)).toBe(6);
    expect(countDescendants(findNode(tree, 'c')!)).toBe(0);
  });
});

describe('cloneNode', () => {
  it('shares no list or record with the node copied', () => {
    const original = n('root', [n('a', [], { markers: ['star'], formulas: { progress: '=1' } })], {
      vars: { deep: { list: [1, 2] } },
      actions: [{ id: 'act12345', name: 'go', enabled: true, trigger: { type: 'onClick' }, script: [{ op: 'log' }] }],
      size: { width: 10, height: 20 },
    });
    const before = JSON.stringify(original);
    const copy = cloneNode(original);
    expect(copy).toEqual(original);

    copy.children[0].markers.push('flag');
    copy.children[0].style.borderColor = 'red';
    copy.children[0].formulas.text = '=2';
    (copy.vars.deep as { list: number[] }).list.push(3);
    copy.actions[0].script.push({ op: 'set' });
    copy.actions[0].trigger.type = 'onInit';
    copy.size!.width = 99;
    copy.children.push(createNode('new'));
    // Empty variables and actions are fresh records too.
    copy.children[0].vars.added = 1;
    copy.children[0].actions.push(original.actions[0]);
    expect(JSON.stringify(original)).toBe(before);
  });

  it('fills missing formulas, vars, actions and style with empty ones', () => {
    const bare = { id: 'x', text: 't', children: [], markers: [] } as unknown as MindMapNode;
    const copy = cloneNode(bare);
    expect(copy.formulas).toEqual({});
    expect(copy.vars).toEqual({});
    expect(copy.actions).toEqual([]);
    expect(copy.style).toEqual({});
    expect(copy.size).toBeNull();
  });

  it('keeps unlisted fields and the absence of progress', () => {
    const node = { ...createNode('x'), custom: 'kept', progress: null };
    const copy = cloneNode(node);
    expect(copy.custom).toBe('kept');
    expect(copy.progress).toBeNull();
    expect('progress' in cloneNode(createNode('y'))).toBe(false);
  });
});

describe('priorityRank', () => {
  it.each([
    [['star', 'priority-3'], 2],
    [['priority-1'], 0],
    [['progress-0'], 14],
    [['bolt'], 50],
    [['joyful'], 50],
    [['bolt', 'info'], 9],
    [[], 99],
  ])('%j ranks %i', (markers, rank) => {
    expect(priorityRank(createNode('', { markers }))).toBe(rank);
  });
});

describe('buildLinkMap', () => {
  it('links both ends of every relationship, repeats counted', () => {
    const links = buildLinkMap([rel('a', 'b'), rel('a', 'b'), rel('c', 'a')], sample());
    expect(links.get('a')).toEqual(['b', 'b', 'c']);
    expect(links.get('b')).toEqual(['a', 'a']);
    expect(links.get('c')).toEqual(['a']);
  });

  it('links formula references by the cleaned name of the last matching node', () => {
    const tree = n('root', [
      n('early', [], { text: 'Design Phase' }),
      n('late', [], { text: '**Design Phase**' }),
      n('f', [], { text: 'F', formulas: { progress: '=PROGRESS({ Design Phase })', text: '={F}', n: 5 as never } }),
      n('g', [], { text: 'G', formulas: { progress: '={**Design Phase**}', text: '={#late}' } }),
    ]);
    const links = buildLinkMap([], tree);
    expect(links.get('f')).toEqual(['late']);
    expect(links.get('late')).toEqual(['f']);
    expect(links.has('early')).toBe(false);
    expect(links.has('g')).toBe(false);
  });

  it('counts links between subtrees', () => {
    const tree = sample();
    const links = buildLinkMap([rel('a1', 'b1'), rel('a2', 'b')], tree);
    expect(linkCountBetween(findNode(tree, 'a')!, findNode(tree, 'b')!, links)).toBe(2);
    expect(linkCountBetween(findNode(tree, 'b')!, findNode(tree, 'c')!, links)).toBe(0);
  });
});

describe('findInsertIndex', () => {
  const tree = sample();
  const [a, b, c] = tree.children;
  const abLinked = buildLinkMap([rel('a1', 'b1')], tree);
  const allLinked = buildLinkMap([rel('a1', 'b1'), rel('b', 'c')], tree);
  it.each([
    ['no siblings', [], 1, abLinked, 0],
    ['wanted 0', [a, b, c], 0, allLinked, 0],
    ['wanted = length never looks at links', [a, b, c], 3, allLinked, 3],
    ['beyond the end', [a, b, c], 7, allLinked, 7],
    ['free gap', [a, b, c], 2, abLinked, 2],
    ['linked pair: the later free gap', [a, b, c], 1, abLinked, 2],
    ['all linked: the start', [a, b, c], 1, allLinked, 0],
  ])('%s', (_name, siblings, wanted, links, expected) => {
    expect(findInsertIndex(siblings as MindMapNode[], wanted as number, links)).toBe(expected);
  });
});
