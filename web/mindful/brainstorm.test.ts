import { beforeEach, describe, expect, it, vi } from 'vitest';

const post = vi.fn();
vi.mock('../account/serviceClient', async (original) => ({
  ...(await original<typeof import('../account/serviceClient')>()),
  serviceClient: { post: (...a: unknown[]) => post(...a), get: async () => ({}) },
}));

const { ServiceError } = await import('../account/serviceClient');
const { createDocumentStore } = await import('../app/documentStore');
const { createNode } = await import('../document/tree');
const { brainstormErrorText, buildMapContext, requestBrainstorm } = await import('./brainstorm');
const { suggestEmotionWords, suggestTopicWords, correctionTargets } = await import('./corrections');

beforeEach(() => post.mockReset());

const n = (text: string, children: ReturnType<typeof createNode>[] = [], id?: string) =>
  createNode(text, { children, ...(id ? { id } : {}) });

describe('buildMapContext', () => {
  it('lists every root child, six children a level, four levels deep, collapsed or not', () => {
    const root = n('Root', [
      n('A', Array.from({ length: 8 }, (_, i) => n(`A${i + 1}`))),
      n('B', [n('B1', [n('B2', [n('B3', [n('B4 too deep')])])])]),
      n('C\nsecond line'),
    ]);
    root.children[1].collapsed = true;
    expect(buildMapContext(root)).toBe([
      'A', '  A1', '  A2', '  A3', '  A4', '  A5', '  A6', 'B', '  B1', '    B2', '      B3', 'C\nsecond line',
    ].join('\n'));
  });

  it('cuts at 4,000 code units, even inside a line', () => {
    const context = buildMapContext(n('Root', [n('x'.repeat(3000)), n('y'.repeat(3000))]));
    expect(context).toHaveLength(4000);
    expect(context.endsWith('y')).toBe(true);
  });
});

describe('requestBrainstorm', () => {
  function store(rootId = 'root') {
    const s = createDocumentStore();
    s.setState({ root: n('Top', [n('Kid', [], 'kid')], rootId), selectedNodeId: null });
    return s;
  }

  it('with nothing selected grows from the loaded root, whatever its id', async () => {
    const s = store('file-root');
    post.mockResolvedValueOnce({ branches: [{ text: 'New' }], suggestions: ['Next', 7] });
    expect(await requestBrainstorm('An idea', s)).toEqual({ kind: 'done', suggestions: ['Next'] });
    expect(post).toHaveBeenCalledWith('/brainstorm', { idea: 'An idea', mapContext: 'Kid', parentText: null });
    expect(s.getState().root.children.map((c) => c.text)).toEqual(['Kid', 'New']);
  });

  it.each([
    ['nothing selected', null, null, ['Kid', 'New']],
    ['a selected node', 'kid', 'Kid', ['Kid']],
    // An id the tree does not hold (a root named otherwise, a node an undo took away) is no selection.
    ['a selection the tree does not hold', 'root', null, ['Kid', 'New']],
  ])('with %s the request names its parent and the answer lands there', async (_name, selected, parentText, rootChildren) => {
    const s = store('file-root');
    s.setState({ selectedNodeId: selected });
    post.mockResolvedValueOnce({ branches: [{ text: 'New' }] });
    expect(await requestBrainstorm('An idea', s)).toEqual({ kind: 'done', suggestions: [] });
    expect(post).toHaveBeenCalledWith('/brainstorm', { idea: 'An idea', mapContext: 'Kid', parentText });
    expect(s.getState().root.children.map((c) => c.text)).toEqual(rootChildren);
  });

  it('keeps the idea with an error line when the parent went away, and drops the answer for another project', async () => {
    const s = store();
    s.getState().selectNode('kid');
    post.mockImplementationOnce(async () => {
      s.getState().deleteNode('kid');
      return { branches: [{ text: 'Lost' }], suggestions: ['Again'] };
    });
    const gone = await requestBrainstorm('An idea', s);
    expect(gone).toMatchObject({ kind: 'error', suggestions: ['Again'] });
    expect(s.getState().root.children).toEqual([]);

    post.mockImplementationOnce(async () => {
      s.getState().newProject();
      return { branches: [{ text: 'Elsewhere' }] };
    });
    expect(await requestBrainstorm('An idea', s)).toEqual({ kind: 'stale' });
    expect(s.getState().root.children).toEqual([]);
    expect(s.getState().historyIndex).toBe(-1);
  });

  it.each([
    [new ServiceError('Too many', 429), 'Rate limit reached \u2014 try again in a minute'],
    [new ServiceError('Invalid token', 401), 'Sign in to use brainstorm'],
    [new ServiceError('Model unavailable', 500), 'Model unavailable'],
    [new TypeError('Failed to fetch'), 'Failed to fetch'],
    [new Error(''), 'Brainstorm failed'],
    ['thrown text', 'Brainstorm failed'],
  ])('the error line for %s', (err, line) => {
    expect(brainstormErrorText(err)).toBe(line);
  });
});

describe('correction feedback', () => {
  const words = Array.from({ length: 30 }, (_, i) => `word${i}`).join(' ');

  it('sends one emotion request per token, at most twenty, or one batch of twenty', () => {
    post.mockResolvedValue({});
    suggestEmotionWords(words, 'sad');
    expect(post).toHaveBeenCalledTimes(20);
    expect(post.mock.calls[0]).toEqual(['/emotions/suggest', { word: 'word0', emotion: 'sad', weight: 1 }]);
    post.mockClear();
    suggestTopicWords(`${words} word0`, 'Finance');
    expect(post).toHaveBeenCalledTimes(1);
    const [route, body] = post.mock.calls[0] as [string, { entries: unknown[] }];
    expect(route).toBe('/lexicon/suggest-batch');
    expect(body.entries).toHaveLength(20);
    expect(body.entries[19]).toEqual({ word: 'word19', topic: 'Finance', weight: 1 });
  });

  it('sends nothing for a text of stop words only', () => {
    suggestEmotionWords('I am so very', 'sad');
    suggestTopicWords('and the of', 'Finance');
    expect(post).not.toHaveBeenCalled();
  });
});

describe('correctionTargets', () => {
  const root = n('Root', [n('Work', [n('t', [n('deep', [], 'deep')], 't')], 'w'), n('Home', [], 'h'), n('Home', [], 'h2'), n('Work', [], 'w2')], 'root');
  it.each([
    ['a thought under a topic lists the other topics, repeats kept, its own name left out', 't', { topics: ['Home', 'Home'] }],
    ['the root', 'root', null],
    ['a topic branch', 'w', null],
    ['a node deeper down', 'deep', null],
  ])('%s', (_name, id, expected) => {
    expect(correctionTargets(root, id)).toEqual(expected);
  });
});
