import { beforeEach, describe, expect, it, vi } from 'vitest';

const post = vi.fn();
vi.mock('../account/serviceClient', () => ({ serviceClient: { post: (...a: unknown[]) => post(...a) } }));
// Nobody is signed in: the client sends a request without a token then.
vi.mock('../account/getAuthStore', () => ({
  getAuthStore: async () => ({ getState: () => ({ isAuthenticated: false, accessToken: null }) }),
}));
const { viewStore } = await import('../canvas/viewStore');

const {
  classifyLocal, classifyThought, emotionColors, emotionLexicon, scoreEmotion, scoreTopics, topicColor, topicLexicon,
} = await import('./lexicon');
const { builtinTopics } = await import('./builtinLexicon');

const lexicon = (entries: Record<string, Record<string, number>>) =>
  new Map(Object.entries(entries).map(([k, v]) => [k, new Map(Object.entries(v))]));

beforeEach(() => {
  post.mockReset();
  viewStore.setState({ isOnline: true });
  emotionLexicon.clear();
});

describe('the built-in topic lexicon', () => {
  it('holds the ten topics in order, with the shared words in several topics', () => {
    expect([...topicLexicon.keys()]).toEqual(builtinTopics.map((t) => t.topic));
    const holders = (w: string) => [...topicLexicon].filter(([, m]) => m.has(w)).map(([t]) => t);
    expect(holders('milestone')).toEqual(['Work & Career', 'Goals & Growth', 'Parenting']);
    expect(holders('stress')).toEqual(['Work & Career', 'Mental & Emotional']);
    expect(topicLexicon.get('Creativity')!.size).toBe(114);
  });

  it.each([
    ['Work & Career', 90, 43, 32, 15],
    ['Health & Fitness', 100, 39, 44, 17],
    ['Finance', 89, 48, 28, 13],
    ['Relationships', 97, 36, 48, 13],
    ['Mental & Emotional', 114, 59, 42, 13],
    ['Goals & Growth', 87, 11, 50, 26],
    ['Creativity', 114, 49, 51, 14],
    ['Home & Daily Life', 92, 43, 37, 12],
    ['Education', 82, 51, 27, 4],
    ['Parenting', 74, 45, 26, 3],
  ])('%s holds %i entries: %i of weight 3, %i of weight 2, %i of weight 1', (topic, entries, w3, w2, w1) => {
    const weights = [...topicLexicon.get(topic)!.values()];
    expect([weights.length, ...[3, 2, 1].map((w) => weights.filter((x) => x === w).length)]).toEqual([entries, w3, w2, w1]);
  });

  it('holds "financial aid" as one two-word entry of Education, and only words', () => {
    expect(topicLexicon.get('Education')!.get('financial aid')).toBe(3);
    const odd = [...topicLexicon.values()].flatMap((m) => [...m.keys()]).filter((w) => !/^[a-z0-9]+( [a-z]+)?$/.test(w));
    expect(odd).toEqual([]);
  });
});

describe('scoreTopics', () => {
  it('shares a word between its topics and weighs by the matching fraction', () => {
    expect(scoreTopics(['boss', 'moved', 'deadline', 'stressed'])).toEqual([
      { topic: 'Work & Career', score: 4.875, matchedWords: ['boss', 'deadline', 'stressed'] },
      { topic: 'Mental & Emotional', score: 0.25, matchedWords: ['stressed'] },
    ]);
    // milestone is in three topics: a third of its weight in each
    expect(scoreTopics(['milestone']).map((s) => [s.topic, s.score])).toEqual([
      ['Work & Career', 1], ['Goals & Growth', 0.667], ['Parenting', 0.333],
    ]);
  });

  it('keeps the lexicon order on equal scores and counts repeats', () => {
    const lex = lexicon({ A: { x: 2 }, B: { y: 2 }, C: { z: 1 } });
    expect(scoreTopics(['y', 'x'], lex).map((s) => s.topic)).toEqual(['A', 'B']);
    expect(scoreTopics(['z', 'z', 'q'], lex)).toEqual([{ topic: 'C', score: 1.333, matchedWords: ['z', 'z'] }]);
    expect(scoreTopics([], lex)).toEqual([]);
  });

  it('leaves out a key like __proto__ unless a topic holds it', () => {
    expect(scoreTopics(['__proto__', 'constructor', 'tostring'])).toEqual([]);
  });
});

describe('classifyLocal thresholds', () => {
  it.each([
    // tokens, topic lexicon entry weight -> topic
    ['one weight-1 token of three is uncategorized', 'project alpha beta', 'Uncategorized', 0.333],
    ['one weight-2 token of three is accepted', 'meeting alpha beta', 'Work & Career', 0.667],
    ['one weight-1 token of two is accepted', 'project alpha', 'Work & Career', 0.5],
    ['no tokens', 'the and of', 'Uncategorized', 0],
  ])('%s', (_name, sentence, topic, score) => {
    expect(classifyLocal(sentence)).toMatchObject({ topic, score, emotion: 'neutral', emotionScore: 0 });
  });

  it('compares the rounded topic score and the unrounded emotion score', () => {
    topicLexicon.set('Edge', new Map([['edgeword', 1.0488]]));
    emotionLexicon.set('sad', new Map([['gloomy', 1.4988]]));
    try {
      // 1.0488 x 1/3 = 0.3496, rounded 0.35: accepted
      expect(classifyLocal('edgeword alpha beta')).toMatchObject({ topic: 'Edge', score: 0.35 });
      // 1.4988 x 1/3 = 0.4996: neutral
      expect(classifyLocal('gloomy alpha beta')).toMatchObject({ emotion: 'neutral', emotionScore: 0 });
      expect(classifyLocal('gloomy alpha')).toMatchObject({ emotion: 'sad', emotionScore: 0.749 });
    } finally {
      topicLexicon.delete('Edge');
    }
  });
});

describe('scoreEmotion', () => {
  it('sums weights without shares and picks the earlier emotion on a tie', () => {
    const lex = lexicon({ calm: { still: 2 }, sad: { still: 2, down: 1 } });
    expect(scoreEmotion(['still'], lex)).toEqual({ emotion: 'calm', score: 2 });
    expect(scoreEmotion(['still', 'down'], lex)).toEqual({ emotion: 'sad', score: 3 });
    expect(scoreEmotion([], lex)).toEqual({ emotion: 'neutral', score: 0 });
  });
});

describe('classifyThought', () => {
  const boss = 'My boss set a deadline.';

  it('answers locally without a request when topic and emotion are strong and on the board', async () => {
    emotionLexicon.set('anxious', new Map([['boss', 3], ['deadline', 3]]));
    expect(await classifyThought(boss, ['Work & Career'])).toMatchObject({ topic: 'Work & Career', emotion: 'anxious' });
    expect(post).not.toHaveBeenCalled();
  });

  it.each([
    ['a topic above 0.3 and an emotion are taken', { topic: 'Travel', confidence: 0.8, emotion: 'hopeful' }, 'Travel', 0.8, 'hopeful', 0.8],
    ['confidence 0.3 exactly leaves the local topic', { topic: 'Travel', confidence: 0.3, emotion: 'calm' }, 'Work & Career', 4, 'calm', 0.3],
    ['"Uncategorized" and "neutral" are ignored', { topic: 'Uncategorized', confidence: 0.9, emotion: 'neutral' }, 'Work & Career', 4, 'neutral', 0],
    ['a topic without an emotion', { topic: 'Travel', confidence: 0.9 }, 'Travel', 0.9, 'neutral', 0],
    ['a topic with a null emotion', { topic: 'Travel', confidence: 0.9, emotion: null }, 'Travel', 0.9, 'neutral', 0],
    ['an emotion that is not a text leaves the topic', { topic: 'Travel', confidence: 0.9, emotion: 3 }, 'Travel', 0.9, 'neutral', 0],
    ['an emotion without a topic', { confidence: 0.8, emotion: 'sad' }, 'Work & Career', 4, 'sad', 0.8],
    ['a topic that is not a text leaves the emotion', { topic: ['Travel'], confidence: 0.9, emotion: 'sad' }, 'Work & Career', 4, 'sad', 0.9],
    ['an empty topic leaves the emotion', { topic: '', confidence: 0.9, emotion: 'sad' }, 'Work & Career', 4, 'sad', 0.9],
    // Without a number to compare and to keep as the score, the topic is not taken; the emotion is, scored 0.
    ['a confidence that is not a number', { topic: 'Travel', confidence: '0.9', emotion: 'sad' }, 'Work & Career', 4, 'sad', 0],
    ['an infinite confidence', { topic: 'Travel', confidence: Infinity, emotion: 'sad' }, 'Work & Career', 4, 'sad', 0],
    ['an answer that is not an object', 'Travel', 'Work & Career', 4, 'neutral', 0],
    ['a list answer', [{ topic: 'Travel', confidence: 0.9, emotion: 'sad' }], 'Work & Career', 4, 'neutral', 0],
    ['a null answer', null, 'Work & Career', 4, 'neutral', 0],
  ])('board topics without the local topic: %s', async (_name, answer, topic, score, emotion, emotionScore) => {
    post.mockResolvedValueOnce(answer);
    const c = await classifyThought(boss, ['Finance']);
    expect(post).toHaveBeenCalledWith('/classify', { sentence: boss, boardTopics: ['Finance'] });
    expect(c).toMatchObject({ topic, score, emotion, emotionScore, words: ['boss', 'deadline'] });
  });

  it('asks while nobody is signed in, falls back to the local result on a failure, and asks nothing offline', async () => {
    post.mockResolvedValueOnce({ topic: 'Travel', confidence: 0.7, emotion: 'calm' });
    expect(await classifyThought('alpha beta gamma')).toMatchObject({ topic: 'Travel', score: 0.7, emotion: 'calm' });
    post.mockRejectedValueOnce(Object.assign(new Error('Too many'), { status: 429 }));
    expect(await classifyThought('alpha beta gamma')).toMatchObject({ topic: 'Uncategorized', emotion: 'neutral' });
    viewStore.setState({ isOnline: false });
    expect(await classifyThought('alpha beta gamma')).toMatchObject({ topic: 'Uncategorized' });
    expect(post).toHaveBeenCalledTimes(2);
  });
});

describe('colours', () => {
  it('gives the built-in topics their colours and new names the extra colours in turn, for good', () => {
    expect(topicColor('Creativity')).toBe('#e879f9');
    expect(topicColor('Uncategorized')).toBe('#6b7280');
    const fresh = Array.from({ length: 11 }, (_, i) => topicColor(`Own topic ${i}`));
    expect(fresh[0]).toBe('#f97316');
    expect(fresh[1]).toBe('#06b6d4');
    expect(fresh[10]).toBe('#f97316');
    expect(topicColor('Own topic 1')).toBe('#06b6d4');
    expect(topicColor('constructor')).toBe('#06b6d4'); // the next in turn, not a prototype member
    expect(emotionColors.get('sad')).toBe('#818cf8');
    expect(emotionColors.get('neutral')).toBeUndefined();
    expect(emotionColors.get('toString')).toBeUndefined();
  });
});
