import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const get = vi.fn();
vi.mock('../account/serviceClient', () => ({ serviceClient: { get: (...a: unknown[]) => get(...a) } }));

let lexicon: typeof import('./lexicon');
let sync: typeof import('./lexiconSync');

beforeEach(async () => {
  // Fresh module state: built-in topics, an empty emotion lexicon, versions 0.
  vi.resetModules();
  lexicon = await import('./lexicon');
  sync = await import('./lexiconSync');
  get.mockReset();
});
afterEach(() => {
  sync.stopLexiconSync();
  sync.stopEmotionSync();
  vi.useRealTimers();
});

const topicWeight = (topic: string, word: string) => lexicon.topicLexicon.get(topic)?.get(word);

describe('merging service words', () => {
  it.each([
    ['never lowers a built-in weight', 'Deadline', 1, 3],
    ['clamps a large weight to 3', 'roadmap', 7, 3],
    ['clamps zero to 1', 'sprint', 0, 1],
    ['clamps a negative weight to 1', 'standup', -4, 1],
    ['keeps a weight between 1 and 3 unrounded', 'retro', 2.5, 2.5],
  ])('a topic word %s', (_name, word, weight, stored) => {
    sync.mergeTopicWord(word, 'Work & Career', weight);
    expect(topicWeight('Work & Career', word.toLowerCase())).toBe(stored);
  });

  it('creates a new topic even for an ignored word, which never enters', () => {
    sync.mergeTopicWord('Good', 'Travel', 3);
    expect(lexicon.topicLexicon.get('Travel')!.size).toBe(0);
    sync.mergeTopicWord('passport', 'Travel', 3);
    expect([...lexicon.topicLexicon.keys()].slice(-1)).toEqual(['Travel']);
    expect(lexicon.classifyLocal('passport renewal')).toMatchObject({ topic: 'Travel' });
  });

  it('lets the last emotion weight win, and takes names such as __proto__ as plain keys', () => {
    sync.mergeEmotionWord('Gloomy', 'sad', 3);
    sync.mergeEmotionWord('gloomy', 'sad', 1);
    sync.mergeEmotionWord('__proto__', 'constructor', 2);
    expect(lexicon.emotionLexicon.get('sad')!.get('gloomy')).toBe(1);
    expect(lexicon.emotionLexicon.get('constructor')!.get('__proto__')).toBe(2);
    expect(lexicon.scoreEmotion(['__proto__'])).toEqual({ emotion: 'constructor', score: 2 });
  });
});

describe('polls', () => {
  it('asks from the last version, merges the words and keeps a valid version only', async () => {
    get.mockResolvedValueOnce({ version: 4, words: [{ word: 'gate', topic: 'Travel', weight: 3 }] })
      .mockResolvedValueOnce({ unchanged: true })
      .mockResolvedValueOnce({ version: 'v 5/b', words: [] })
      .mockResolvedValueOnce({ version: null, words: [{ word: 'visa', topic: 'Travel', weight: 2 }] })
      .mockResolvedValueOnce({ version: NaN, words: [] })
      .mockResolvedValueOnce({ version: '', words: [] });
    for (let i = 0; i < 6; i++) await sync.syncTopicLexicon();
    expect(get.mock.calls.map((c) => c[0])).toEqual([
      '/lexicon?since=0', '/lexicon?since=4', '/lexicon?since=4', '/lexicon?since=v%205%2Fb',
      '/lexicon?since=v%205%2Fb', '/lexicon?since=v%205%2Fb',
    ]);
    expect(topicWeight('Travel', 'visa')).toBe(2);
  });

  it('skips an entry with a bad field, ends the poll at an entry that is not an object, and survives failures', async () => {
    get.mockResolvedValueOnce({
      version: 2,
      words: [{ word: 'calmly', emotion: 'calm', weight: 2 }, { word: 5, emotion: 'calm', weight: 1 },
        { word: 'x', emotion: 'calm', weight: 'heavy' }, { word: 'y', emotion: 'calm', weight: NaN }],
    }).mockResolvedValueOnce({
      version: 3,
      words: [{ word: 'serene', emotion: 'calm', weight: 3 }, null, { word: 'later', emotion: 'calm', weight: 1 }],
    }).mockResolvedValueOnce({ version: 4, words: ['still'] })
      .mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce('not an object');
    for (let i = 0; i < 5; i++) await sync.syncEmotionLexicon();
    // What merged before the entry that ended a poll stays merged; the version stays.
    expect([...lexicon.emotionLexicon.get('calm')!]).toEqual([['calmly', 2], ['serene', 3]]);
    expect(sync.lexiconVersions().emotion).toBe(2);
    expect(get.mock.calls.map((c) => c[0])).toEqual([
      '/emotions?since=0', '/emotions?since=2', '/emotions?since=2', '/emotions?since=2', '/emotions?since=2',
    ]);
  });

  it('polls at once and then every period until stopped; starting again replaces the timer', async () => {
    vi.useFakeTimers();
    get.mockResolvedValue({ unchanged: true });
    sync.startLexiconSync(1000);
    sync.startLexiconSync(1000);
    expect(get).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(3000);
    expect(get).toHaveBeenCalledTimes(5);
    sync.stopLexiconSync();
    await vi.advanceTimersByTimeAsync(3000);
    expect(get).toHaveBeenCalledTimes(5);
  });
});
