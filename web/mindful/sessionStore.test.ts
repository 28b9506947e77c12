import { describe, expect, it } from 'vitest';
import { createMindfulSessionStore } from './sessionStore';

function withThoughts(...topics: string[]) {
  const store = createMindfulSessionStore();
  store.getState().createSession();
  const ids = topics.map((topic, i) => store.getState().addNode(`sentence ${i}`, topic, 0.5, [`w${i}`, 'shared'])!.id);
  return { store, ids, s: () => store.getState() };
}

describe('MindfulSessionStore', () => {
  it('does nothing without an active session', () => {
    const store = createMindfulSessionStore();
    expect(store.getState().addNode('x', 'T', 1)).toBeNull();
    expect(store.getState().addConnection('a', 'b')).toBeNull();
    expect(store.getState().getTopicSummary()).toEqual(new Map());
  });

  it('keeps the active session and its copy in the list in step', () => {
    const { s } = withThoughts('A', 'B', 'A');
    expect(s().sessions).toEqual([s().activeSession]);
    expect(s().activeSession).toMatchObject({ mode: 'mindful', label: 'My Thoughts' });
    expect(s().getTopics()).toEqual(['A', 'B']);
    expect(s().getTopicSummary()).toEqual(new Map([['A', 2], ['B', 1]]));
    expect(s().getNodesByTopic('A').map((t) => t.sentence)).toEqual(['sentence 0', 'sentence 2']);
  });

  it('splits a thought into two at the end and drops its connections', () => {
    const { s, ids } = withThoughts('A', 'B');
    s().addConnection(ids[0], ids[1], 'leads to');
    const pair = s().splitNode(ids[0], 'first half', 'second half', undefined, 'C')!;
    expect(s().activeSession!.nodes.map((t) => [t.sentence, t.topic, t.matchedWords])).toEqual([
      ['sentence 1', 'B', ['w1', 'shared']], ['first half', 'A', []], ['second half', 'C', []],
    ]);
    expect(pair.map((t) => t.sentence)).toEqual(['first half', 'second half']);
    expect(s().activeSession!.connections).toEqual([]);
    expect(s().splitNode('missing', 'a', 'b')).toBeNull();
  });

  it('merges two thoughts into the first, joined, with the union of their words, last in the list', () => {
    const { s, ids } = withThoughts('A', 'B', 'C');
    s().addConnection(ids[2], ids[1]);
    s().addConnection(ids[0], ids[2]);
    const merged = s().mergeNodes(ids[0], ids[1])!;
    expect(merged).toMatchObject({ id: ids[0], sentence: 'sentence 0 sentence 1', matchedWords: ['w0', 'shared', 'w1'] });
    expect(s().activeSession!.nodes.map((t) => t.id)).toEqual([ids[2], ids[0]]);
    expect(s().activeSession!.connections.map((c) => [c.fromId, c.toId])).toEqual([[ids[0], ids[2]]]);
    expect(s().mergeNodes(ids[0], 'missing')).toBeNull();
  });

  it('merges word lists that repeat words into their union without repeats, first list first', () => {
    const store = createMindfulSessionStore();
    store.getState().createSession();
    const a = store.getState().addNode('one', 'T', 1, ['w0', 'shared', 'w0'])!;
    const b = store.getState().addNode('two', 'T', 1, ['shared', 'w1', 'w1', 'w0'])!;
    expect(store.getState().mergeNodes(a.id, b.id)!.matchedWords).toEqual(['w0', 'shared', 'w1']);
  });

  it('closes, loads a copy, and deletes sessions', () => {
    const { s } = withThoughts('A');
    const first = s().activeSession!;
    s().closeSession();
    expect(s().activeSession).toBeNull();
    s().createSession('mindful', 'Evening');
    const loaded = s().loadSession(first.id)!;
    expect(loaded).toEqual(first);
    expect(loaded).not.toBe(first);
    s().deleteSession(first.id);
    expect(s().activeSession).toBeNull();
    expect(s().sessions.map((x) => x.label)).toEqual(['Evening']);
    expect(s().loadSession('missing')).toBeNull();
  });
});
