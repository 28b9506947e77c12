import { describe, expect, it } from 'vitest';
import { getByPath, getDescendants, getNodeProp, maxListExtension, plainNodeText, setByPath, setNodeByPath } from './paths';
import { n } from '../../tests/support/testTree';

describe('getByPath', () => {
  const value = { a: { list: [10, { b: 'deep' }], text: 'héllo', n: 5, nil: null } };
  it.each<[string, unknown]>([
    ['a.list.0', 10],
    ['a.list.1.b', 'deep'],
    ['a.list.length', 2],
    ['a.list.2', undefined],
    ['a.list.x', undefined],
    ['a.list.01', undefined],
    ['a.text.1', 'é'],
    ['a.text.length', 5],
    ['a.text.9', undefined],
    ['a.n.length', undefined],
    ['a.nil.x', undefined],
    ['a.missing.x.y', undefined],
    ['a.__proto__', undefined],
    ['a.constructor', undefined],
    ['a.list.constructor', undefined],
    ['a.toString', undefined],
    ['prototype', undefined],
  ])('%s reads %j', (path, expected) => {
    expect(getByPath(value, path)).toEqual(expected);
  });
});

describe('setByPath', () => {
  it('creates records on the way and sets the last field', () => {
    const target: Record<string, unknown> = { vars: {} };
    setByPath(target, 'vars.a.b', 1);
    setByPath(target, 'vars.nil', null);
    setByPath(target, 'vars.nil.c', 2);
    expect(target).toEqual({ vars: { a: { b: 1 }, nil: { c: 2 } } });
  });

  it('writes list positions, extending with null items, and ignores other segments on a list', () => {
    const target = { list: ['a'] as unknown[] };
    setByPath(target, 'list.3', 'd');
    expect(target.list).toEqual(['a', null, null, 'd']);
    setByPath(target, 'list.1.x', 1);
    expect(target.list[1]).toEqual({ x: 1 });
    setByPath(target, 'list.name', 'ignored');
    expect(target.list).toEqual(['a', { x: 1 }, null, 'd']);
  });

  it('extends a list by at most a thousand positions in one write', () => {
    const target = { list: [] as unknown[] };
    setByPath(target, `list.${maxListExtension}`, 'ok');
    expect(target.list).toHaveLength(maxListExtension + 1);
    expect(() => setByPath(target, 'list.100000000', 'star')).toThrow();
    expect(target.list).toHaveLength(maxListExtension + 1);
  });

  it.each(['text.x', 'n.x', 'flag.x', 'text'].map((p) => [p]))('fails walking through a text, number or boolean: %s', (path) => {
    const target = { text: 'abc', n: 1, flag: true };
    if (path === 'text') {
      expect(() => setByPath('abc', 'length', 1)).toThrow();
    } else {
      expect(() => setByPath(target, path, 1)).toThrow();
    }
  });

  it.each(['__proto__.polluted', 'constructor.prototype.polluted', 'vars.__proto__', 'a.prototype'])(
    'fails on %s and leaves Object.prototype alone',
    (path) => {
      const target = { vars: {}, a: {} };
      expect(() => setByPath(target, path, 'yes')).toThrow();
      expect(({} as Record<string, unknown>).polluted).toBeUndefined();
      expect(Object.getPrototypeOf(target.vars)).toBe(Object.prototype);
    },
  );
});

describe('getNodeProp', () => {
  const node = n('x', 'X', { progress: 5, style: { backgroundColor: 'red', textColor: null, borderColor: null, shape: null, fontSize: null } });
  it('prefers a result held under the whole path, even undefined', () => {
    expect(getNodeProp(node, 'progress', { x: { progress: 9 } })).toBe(9);
    expect(getNodeProp(node, 'progress', { x: { progress: undefined } })).toBe(undefined);
    expect(getNodeProp(node, 'style.backgroundColor', { x: { 'style.backgroundColor': 'blue' } })).toBe('blue');
    expect(getNodeProp(node, 'style.backgroundColor', { x: {} })).toBe('red');
    expect(getNodeProp(node, 'progress', {})).toBe(5);
  });
});

describe('tree helpers', () => {
  it('lists descendants in pre-order and cleans node text', () => {
    const tree = n('r', 'R', {}, [n('a', 'A', {}, [n('a1', 'A1')]), n('b', 'B')]);
    expect(getDescendants(tree).map((d) => d.id)).toEqual(['a', 'a1', 'b']);
    expect(plainNodeText('  **[Bold]** _x_ ~`#>!() ')).toBe('Bold x');
    expect(plainNodeText(undefined)).toBe('');
  });
});

describe('setNodeByPath (the node write limit)', () => {
  const fresh = () => n('x', 'X', { progress: 5, markers: ['star'] }, [n('c', 'C')]);

  it.each<[string, unknown]>([
    ['id', 'other'],
    ['children', []],
    ['children.0', 'x'],
    ['text', 5],
    ['notes', null],
    ['type', ['image']],
    ['markers', 'star'],
    ['markers.0', 5],
    ['markers.0.x', 'a'],
    ['actions', {}],
    ['style', 'red'],
    ['formulas', 'x'],
    ['formulas.progress', 5],
    ['vars', [1]],
    ['size', 5],
    ['progress', '50'],
    ['collapsed', 1],
    ['progressLabel', 'no'],
    ['progressLabel.x', 1],
    // No holes in the two lists, and a size holds both numbers or is null.
    ['markers.2', 'flag'],
    ['markers', ['a', null]],
    ['actions.1', { id: 'a' }],
    ['actions.0.name', 'x'],
    ['actions', [1]],
    ['size', { width: 10 }],
    ['size', { width: 10, height: '5' }],
    ['size.width', 10],
    ['size.depth', 10],
  ])('skips %s = %j and leaves the node as it was', (path, value) => {
    const node = fresh();
    const before = JSON.stringify(node);
    expect(setNodeByPath(node, path, value)).toBe(false);
    expect(JSON.stringify(node)).toBe(before);
  });

  it.each<[string, unknown, (node: ReturnType<typeof fresh>) => unknown, unknown]>([
    ['progress', 50, (node) => node.progress, 50],
    ['progress', null, (node) => node.progress, null],
    ['text', 'new', (node) => node.text, 'new'],
    ['style.backgroundColor', '#123', (node) => node.style.backgroundColor, '#123'],
    ['style.glow', { a: 1 }, (node) => node.style.glow, { a: 1 }],
    ['vars.a.b', [1, 2], (node) => node.vars, { a: { b: [1, 2] } }],
    ['markers.1', 'flag', (node) => node.markers, ['star', 'flag']],
    ['size', { width: 10, height: 5 }, (node) => node.size, { width: 10, height: 5 }],
    ['size', null, (node) => node.size, null],
    ['actions.0', { id: 'a' }, (node) => node.actions, [{ id: 'a' }]],
    ['collapsed', true, (node) => node.collapsed, true],
    ['custom', 'kept', (node) => node.custom, 'kept'],
  ])('writes %s = %j', (path, value, read, expected) => {
    const node = fresh();
    expect(setNodeByPath(node, path, value)).toBe(true);
    expect(read(node)).toEqual(expected);
  });

  it('changes one number of an existing size', () => {
    const node = fresh();
    node.size = { width: 10, height: 5 };
    expect(setNodeByPath(node, 'size.width', 30)).toBe(true);
    expect(setNodeByPath(node, 'size.height', NaN)).toBe(false);
    expect(node.size).toEqual({ width: 30, height: 5 });
  });

  it('stores nodes as their ids and copies records', () => {
    const node = fresh();
    const other = n('o', 'O');
    const record = { deep: { other } };
    expect(setNodeByPath(node, 'vars.v', record)).toBe(true);
    expect(node.vars.v).toEqual({ deep: { other: 'o' } });
    expect(setNodeByPath(node, 'vars.self', node)).toBe(true);
    expect(node.vars.self).toBe('x');
  });

  it('fails a walk through a stored text', () => {
    expect(() => setNodeByPath(fresh(), 'text.x', 1)).toThrow();
    expect(() => setNodeByPath(fresh(), 'vars.__proto__.x', 1)).toThrow();
  });
});
