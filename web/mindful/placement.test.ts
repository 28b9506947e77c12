import { beforeEach, describe, expect, it, vi } from 'vitest';

const post = vi.fn();
vi.mock('../account/serviceClient', async (original) => ({
  ...(await original<typeof import('../account/serviceClient')>()),
  serviceClient: { post: (...a: unknown[]) => post(...a), get: async () => ({}) },
}));

const { createDocumentStore } = await import('../app/documentStore');
const { createNode } = await import('../document/tree');
const { createMindfulSessionStore } = await import('./sessionStore');
const { placeThought, submitThoughts, typedSentences } = await import('./placement');

function setup(children: ReturnType<typeof createNode>[] = []) {
  const document = createDocumentStore();
  document.setState({ root: createNode('Central Topic', { id: 'root', children }), selectedNodeId: null });
  const session = createMindfulSessionStore();
  session.getState().createSession();
  return { document, session };
}
const branches = (s: ReturnType<typeof setup>) =>
  s.document.getState().root.children.map((c) => [c.text, c.children.map((k) => k.text)]);
const thoughts = (s: ReturnType<typeof setup>) =>
  s.session.getState().activeSession!.nodes.map((t) => [t.sentence, t.topic, t.placed]);

beforeEach(() => post.mockReset());

describe('placeThought', () => {
  it('classifies locally on an empty board, then follows the selection into the same branch', async () => {
    const s = setup();
    await submitThoughts('I had a long meeting with my boss about the deadline. Then I painted a small picture tonight.', s);
    expect(branches(s)).toEqual([['Work & Career', [
      'I had a long meeting with my boss about the deadline.', 'Then I painted a small picture tonight.',
    ]]]);
    expect(post).not.toHaveBeenCalled();
    expect(thoughts(s)).toEqual([
      ['I had a long meeting with my boss about the deadline.', 'Work & Career', true],
      ['Then I painted a small picture tonight.', 'Work & Career', true],
    ]);
    expect(s.session.getState().activeSession!.nodes[1].score).toBe(1);
  });

  it('puts a thought into the selected branch by its id, not the first branch with its text', async () => {
    const second = createNode('Finance', { id: 'f2', children: [createNode('inner', { id: 'in' })] });
    const s = setup([createNode('Finance', { id: 'f1' }), second]);
    s.document.getState().selectNode('in');
    await placeThought('The weather is lovely today.', s);
    expect(branches(s)).toEqual([['Finance', []], ['Finance', ['inner', 'The weather is lovely today.']]]);
  });

  it('never takes a branch with empty text as the selected topic or a board topic', async () => {
    const s = setup([createNode('', { id: 'blank' })]);
    s.document.getState().selectNode('blank');
    await placeThought('My boss moved the deadline again.', s);
    expect(branches(s)).toEqual([['', []], ['Work & Career', ['My boss moved the deadline again.']]]);
    expect(post).not.toHaveBeenCalled();
  });

  it('asks the service when the board lacks the local topic and takes its branch', async () => {
    const s = setup([createNode('Travel', { id: 'tr' })]);
    post.mockResolvedValueOnce({ topic: 'Travel', confidence: 0.9, emotion: 'hopeful' });
    await placeThought('My boss moved the deadline again.', s);
    expect(post).toHaveBeenCalledWith('/classify', { sentence: 'My boss moved the deadline again.', boardTopics: ['Travel'] });
    const travel = s.document.getState().root.children[0];
    expect(travel.children[0]).toMatchObject({ markers: ['hopeful'], style: { borderColor: '#34d399' } });
    // a weak answer creates the local topic's branch instead
    post.mockResolvedValueOnce({ topic: 'Travel', confidence: 0.3, emotion: 'neutral' });
    s.document.getState().selectNode(null);
    await placeThought('My boss moved the deadline again.', s);
    expect(branches(s).map((b) => b[0])).toEqual(['Travel', 'Work & Career']);
  });

  it('drops a waiting placement when another project opens meanwhile, keeping it in the session as not placed', async () => {
    const s = setup([createNode('Travel')]);
    let answer!: (v: unknown) => void;
    post.mockReturnValueOnce(new Promise((ok) => (answer = ok)));
    const pending = placeThought('Something without any topic words.', s);
    await vi.waitFor(() => expect(post).toHaveBeenCalled());
    s.document.getState().newProject();
    answer({ topic: 'Travel', confidence: 0.9, emotion: 'calm' });
    await pending;
    expect(s.document.getState().root.children).toEqual([]);
    expect(s.document.getState().historyIndex).toBe(-1);
    expect(thoughts(s)).toEqual([['Something without any topic words.', 'Travel', false]]);
  });

  it('gathers what stays unclassified under a grey branch', async () => {
    const s = setup();
    post.mockRejectedValueOnce(new Error('offline'));
    await placeThought('Something without any topic words.', s);
    expect(s.document.getState().root.children[0]).toMatchObject({ text: 'Uncategorized', style: { backgroundColor: '#6b7280' } });
  });
});

describe('typedSentences', () => {
  it.each([
    ['two pasted sentences and a space', 'First sentence is here. Second sentence is here. ', ['First sentence is here.', 'Second sentence is here.'], ''],
    ['a short tail stays in the box', 'I went to the office today. Ok. ', ['I went to the office today.'], 'Ok. '],
    ['an abbreviation at the end still places its line', 'I met with Dr. ', ['I met with Dr.'], ''],
    ['a line feed after the terminal', 'It was a long day!\n', ['It was a long day!'], ''],
  ])('%s', (_name, text, sentences, rest) => {
    expect(typedSentences(text)).toEqual({ sentences, rest });
  });

  it.each([['no terminal before the space', 'Still typing this '], ['too short', 'Ok. '], ['no space yet', 'Done here now.']])(
    '%s places nothing', (_name, text) => {
      expect(typedSentences(text)).toBeNull();
    });
});
