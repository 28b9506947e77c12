import { describe, expect, it } from 'vitest';
import { readProjectData } from './projectData';
import { createNode } from './tree';

describe('readProjectData defaults', () => {
  it.each([
    ['missing', {}],
    ['null', { projectName: null, root: null, relationships: null, boundaries: null, manualPositions: null, anchorOverrides: null, cloudProjectId: null }],
    ['false', { projectName: false, root: false, relationships: false, boundaries: false, manualPositions: false, anchorOverrides: false, cloudProjectId: false }],
    ['zero / empty', { projectName: '', root: 0, relationships: 0, boundaries: '', manualPositions: 0, anchorOverrides: '', cloudProjectId: '' }],
    ['wrong types', { projectName: 42, root: [1], relationships: {}, boundaries: 'x', manualPositions: [], anchorOverrides: 7, cloudProjectId: 12 }],
  ])('%s fields load with the defaults', (_name, data) => {
    const doc = readProjectData(data);
    expect(doc.projectName).toBe('Untitled Mind Map');
    expect(doc.root).toMatchObject({ id: 'root', text: 'Central Topic', children: [] });
    expect(doc.relationships).toEqual([]);
    expect(doc.boundaries).toEqual([]);
    expect(doc.manualPositions).toEqual({});
    expect(doc.anchorOverrides).toEqual({});
    expect(doc.cloudProjectId).toBeNull();
    expect(doc.cloudSync).toBe(true);
  });

  it.each([
    [false, false],
    [true, true],
    [undefined, true],
    [null, true],
    [0, true],
    ['false', true],
  ])('cloudSync %j loads as %j', (value, expected) => {
    expect(readProjectData({ cloudSync: value }).cloudSync).toBe(expected);
  });

  it('reads JSON text like the record, whatever the version', () => {
    const data = { projectName: 'Plan', version: 7, root: createNode('Top', { id: 'top' }), cloudProjectId: 'c1' };
    const doc = readProjectData(JSON.stringify(data));
    expect(doc).toMatchObject({ projectName: 'Plan', cloudProjectId: 'c1' });
    expect(doc.root.id).toBe('top');
  });

  it.each([
    ['text that is not JSON', '{nope', SyntaxError],
    ['null', null, Error],
    ['JSON null', 'null', Error],
    ['a number', 5, Error],
    ['a list', [], Error],
    ['a JSON string', '"x"', Error],
  ])('refuses %s', (_name, data, kind) => {
    expect(() => readProjectData(data)).toThrow(kind);
  });

  it('does not change the data it was given', () => {
    const data = { root: { id: 'r', children: [{ id: 'c' }] } };
    const before = JSON.stringify(data);
    readProjectData(data);
    expect(JSON.stringify(data)).toBe(before);
  });
});

describe('completion of incomplete nodes', () => {
  it('keeps only the entries of an action list that are action records', () => {
    const good = { id: 'a', name: 'A', enabled: true, trigger: { type: 'onClick' }, script: [] };
    const doc = readProjectData({ root: { id: 'root', actions: [null, 7, 'x', [good], good] } });
    expect(doc.root.actions).toEqual([good]);
  });

  it('completes every missing or mistyped field with the defaults and keeps ids and other keys', () => {
    const doc = readProjectData({
      root: {
        id: 'R',
        custom: { keep: true },
        toString: "kept too",
        children: [
          { id: 'bare' },
          {
            id: 'bad', text: 5, type: null, imageUrl: 3, size: { width: 'x' }, children: 'no', collapsed: 'yes',
            notes: [], markers: ['star', 3, null], formulas: [], vars: 'v', actions: {}, style: 'red', progress: 'half',
          },
          'not a node',
          { text: 'no id', progress: null, progressLabel: false },
        ],
      },
    });
    const [bare, bad, noId] = doc.root.children;
    expect(doc.root.id).toBe('R');
    expect(doc.root.custom).toEqual({ keep: true });
    expect(doc.root.toString).toBe('kept too');
    expect(doc.root.text).toBe('');
    for (const node of [bare, bad]) {
      expect(node).toMatchObject({
        text: '', type: 'text', imageUrl: '', size: null, children: [], collapsed: false, notes: '',
        formulas: {}, vars: {}, actions: [],
        style: { backgroundColor: null, textColor: null, borderColor: null, shape: 'rounded-rect', fontSize: null },
      });
      expect('progress' in node).toBe(false);
    }
    expect(bare.id).toBe('bare');
    expect(bad.id).toBe('bad');
    expect(bare.markers).toEqual([]);
    expect(bad.markers).toEqual(['star']);
    expect(doc.root.children).toHaveLength(3);
    expect(noId.id).toMatch(/^[A-Za-z0-9_-]{10}$/);
    expect(noId.progress).toBeNull();
    expect(noId.progressLabel).toBe(false);
  });

  it.each([
    ['no id', {}],
    ['a number id', { id: 7 }],
    ['a null id', { id: null }],
  ])('a root with %s loads with the id "root", its children with fresh ids', (_name, fields) => {
    const doc = readProjectData({ root: { text: 'Top', ...fields, children: [{ text: 'a' }] } });
    expect(doc.root.id).toBe('root');
    expect(doc.root.children[0].id).toMatch(/^[A-Za-z0-9_-]{10}$/);
  });

  it('keeps complete nodes as they were', () => {
    const node = createNode('Kept', { id: 'k', markers: ['flag'], style: { borderColor: '#123' } as never, size: { width: 5, height: 6 } });
    const doc = readProjectData({ root: { ...node, progress: 40 } });
    expect(doc.root).toEqual({ ...node, progress: 40 });
  });

  it('completes side records: boundaries get a nodeIds list, broken entries are dropped', () => {
    const doc = readProjectData({
      relationships: [{ id: 'r1', fromId: 'a', toId: 'b' }, 7, { id: 'r2', fromId: 'a', toId: 'c', label: 'L', style: { color: '#fff', dashed: false } }],
      boundaries: [{ label: 'Group' }, { nodeIds: ['a', 5] }, null],
      manualPositions: { a: { x: 1, y: 2 }, b: { x: 'no' }, c: null },
      anchorOverrides: { 'e:root:a': { from: 1 }, 'r:r1': { to: 'x' }, bad: 3 },
    });
    expect(doc.relationships).toEqual([
      { id: 'r1', fromId: 'a', toId: 'b', label: '', style: { color: '#555555', dashed: true } },
      { id: 'r2', fromId: 'a', toId: 'c', label: 'L', style: { color: '#fff', dashed: false } },
    ]);
    expect(doc.boundaries).toEqual([{ label: 'Group', nodeIds: [] }, { nodeIds: ['a'] }]);
    expect(doc.manualPositions).toEqual({ a: { x: 1, y: 2 } });
    expect(doc.anchorOverrides).toEqual({ 'e:root:a': { from: 1 }, 'r:r1': {} });
  });

  it('does not let a "__proto__" key change the node prototype', () => {
    const doc = readProjectData('{"root":{"id":"r","__proto__":{"polluted":true}}}');
    expect((doc.root as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(doc.root)).toBe(Object.prototype);
  });
});
