import { describe, expect, it } from 'vitest';
import { createDocumentStore } from '../app/documentStore';
import { createNode, findNode } from '../document/tree';
import type { MindMapNode } from '../document/records';
import { topicOfNode } from './operations';

const node = (id: string, text: string, children: MindMapNode[] = [], extra: Partial<MindMapNode> = {}) =>
  createNode(text, { id, children, ...extra });

function storeWith(children: MindMapNode[], rootId = 'root') {
  const store = createDocumentStore();
  store.setState({ root: node(rootId, 'Central Topic', children) });
  return store;
}

const texts = (n: MindMapNode): unknown => (n.children.length ? [n.text, n.children.map(texts)] : n.text);

describe('addMindfulThought', () => {
  it('creates a topic branch at the end with its colours, selects the thought, and undoes as one step', () => {
    const store = storeWith([node('a', 'Other')]);
    const { thoughtId, topicNodeId } = store.getState().addMindfulThought('My boss called.', 'Work & Career', '#4a9eff', 'neutral');
    const root = store.getState().root;
    const branch = root.children[1];
    expect(branch.id).toBe(topicNodeId);
    expect(branch.style).toEqual({ backgroundColor: '#4a9eff', textColor: '#ffffff', borderColor: null, shape: 'rounded-rect', fontSize: null });
    expect(branch.children[0]).toMatchObject({ id: thoughtId, text: 'My boss called.', markers: [] });
    expect(branch.children[0].style.shape).toBe('rounded-rect');
    expect(store.getState().selectedNodeId).toBe(thoughtId);
    store.getState().undo();
    expect(texts(store.getState().root)).toEqual(['Central Topic', ['Other']]);
  });

  it.each([
    ['an emotion with a colour gives the marker and border only', 'sad', ['sad'], { backgroundColor: null, textColor: null, borderColor: '#818cf8', shape: null, fontSize: null }],
    ['an emotion without a colour leaves the thought plain', 'wistful', [], { borderColor: null, shape: 'rounded-rect' }],
    ['a prototype name leaves the thought plain', 'constructor', [], { borderColor: null }],
  ])('%s', (_name, emotion, markers, style) => {
    const store = storeWith([]);
    store.getState().addMindfulThought('A thought here.', 'T', '#fff', emotion);
    const thought = store.getState().root.children[0].children[0];
    expect(thought.markers).toEqual(markers);
    expect(thought.style).toMatchObject(style);
  });

  it('expands a collapsed branch and goes into the branch named by id before one with the same text', () => {
    const store = storeWith([node('f1', 'Finance', [node('x', 'old')]), node('f2', 'Finance', [], { collapsed: true })]);
    const unchanged = store.getState().root.children[0];
    store.getState().addMindfulThought('Into the second.', 'Finance', '#fbbf24', null, 'f2');
    const [first, second] = store.getState().root.children;
    expect(first).toBe(unchanged); // an untouched branch is shared with the old tree
    expect(second).toMatchObject({ collapsed: false });
    expect(second.children.map((c) => c.text)).toEqual(['Into the second.']);
    // an id that is no branch falls back to the text
    store.getState().addMindfulThought('Into the first.', 'Finance', '#fbbf24', null, 'gone');
    expect(store.getState().root.children[0].children.map((c) => c.text)).toEqual(['old', 'Into the first.']);
  });
});

describe('addBrainstormResult', () => {
  it('continues the branch colours of the parent and extends matched nodes anywhere', () => {
    const store = storeWith([node('p', 'Parent', [node('c1', 'one'), node('c2', 'Two'), node('c3', 'three')]), node('deep', 'Side', [node('m', '  Target Node ')])]);
    const ids = store.getState().addBrainstormResult('p', {
      extend: [
        { match: 'target node', children: [{ text: 'ext A' }, { nope: 1 }] },
        { match: '  Central TOPIC ', children: [{ text: 'on the root' }] },
        { match: 'Nowhere Yet', children: [{ text: 'child of new' }] },
        { children: [{ text: 'no match text' }] },
      ],
      branches: [{ text: 'B1', children: [{ text: 'b1a' }] }, { text: 42 }, { text: 'B2' }],
      suggestions: ['more'],
    });
    const root = store.getState().root;
    const parent = findNode(root, 'p')!;
    expect(parent.children.slice(3).map((c) => [c.text, c.style.backgroundColor, c.children.map((k) => k.text)])).toEqual([
      ['Nowhere Yet', '#f472b6', ['child of new']],
      ['B1', '#a78bfa', ['b1a']],
      ['B2', '#fb923c', []],
    ]);
    expect(findNode(root, 'm')!.children.map((c) => c.text)).toEqual(['ext A']);
    expect(root.children.at(-1)!.text).toBe('on the root');
    expect(ids).toHaveLength(7);
    expect(findNode(root, ids[2])!.text).toBe('Nowhere Yet'); // a branch before its children
  });

  it('wraps the colours after seven children and takes the loaded root when nothing is chosen', () => {
    const seven = Array.from({ length: 7 }, (_, i) => node(`k${i}`, `k${i}`));
    const store = storeWith(seven, 'loaded-root');
    store.getState().addBrainstormResult('loaded-root', { branches: [{ text: 'next' }] });
    expect(store.getState().root.children[7].style.backgroundColor).toBe('#4a9eff');
  });

  it.each([
    ['a missing parent', 'gone', { branches: [{ text: 'x' }] }],
    ['an answer that is no object', 'root', 'just text'],
    ['an answer without extend and branches', 'root', {}],
  ])('%s adds nothing but records a step', (_name, parentId, answer) => {
    const store = storeWith([node('a', 'A')]);
    const before = store.getState().root;
    expect(store.getState().addBrainstormResult(parentId, answer)).toEqual([]);
    expect(texts(store.getState().root)).toEqual(texts(before));
    expect(store.getState().historyIndex).toBe(0);
  });
});

describe('corrections', () => {
  const thoughtStore = () => storeWith([
    node('t1', 'Work', [node('th', 'thought', [node('sub', 'below')], { markers: ['priority-1', 'joyful'], style: { ...createNode('').style, borderColor: '#fbbf24', backgroundColor: '#123' } })]),
    node('t2', 'Home', [node('h1', 'chore')], { collapsed: true }),
    node('t3', 'Home'),
  ]);

  it.each([
    ['another emotion replaces the old one after other markers', 'sad', ['priority-1', 'sad'], '#818cf8'],
    ['neutral removes the marker and the border', 'neutral', ['priority-1'], null],
    ['the same emotion moves to the end', 'joyful', ['priority-1', 'joyful'], '#fbbf24'],
  ])('updateNodeEmotion: %s', (_name, emotion, markers, border) => {
    const store = thoughtStore();
    store.getState().updateNodeEmotion('th', emotion);
    const th = findNode(store.getState().root, 'th')!;
    expect(th.markers).toEqual(markers);
    expect(th.style).toMatchObject({ borderColor: border, backgroundColor: '#123' });
  });

  it('moveNodeToTopic moves the subtree to the end of the first branch of that text, expanded and selected', () => {
    const store = thoughtStore();
    store.getState().moveNodeToTopic('th', 'Home');
    const [work, home, home2] = store.getState().root.children;
    expect(work.children).toEqual([]);
    expect(home).toMatchObject({ collapsed: false });
    expect(texts(home)).toEqual(['Home', ['chore', ['thought', ['below']]]]);
    expect(home2.children).toEqual([]);
    expect(store.getState().selectedNodeId).toBe('th');
    store.getState().undo();
    expect(findNode(store.getState().root, 't1')!.children[0].id).toBe('th');
  });

  it.each([['no such topic', 'th', 'Travel'], ['a missing node', 'ghost', 'Home'], ['the root', 'root', 'Home']])(
    'moveNodeToTopic with %s leaves the tree as it was', (_name, id, topic) => {
      const store = thoughtStore();
      const before = store.getState().root;
      store.getState().moveNodeToTopic(id, topic);
      expect(store.getState().root).toBe(before);
      expect(store.getState().historyIndex).toBe(0);
    });
});

describe('topicOfNode', () => {
  const root = node('root', 'Central Topic', [node('w', 'Work', [node('t', 'thought', [node('d', 'deeper')])]), node('e', '')]);
  it.each([
    ['a topic branch itself', 'w', 'Work'],
    ['a node deep inside it', 'd', 'Work'],
    ['a branch with empty text', 'e', ''],
    ['the root', 'root', null],
    ['no id', '', null],
    ['an id in no branch', 'stray', null],
  ])('%s', (_name, id, topic) => {
    expect(topicOfNode(root, id)).toBe(topic);
  });
});
