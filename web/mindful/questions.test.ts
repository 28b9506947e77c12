import { beforeEach, describe, expect, it } from 'vitest';
import { archetypeKeys, archetypes } from './questionBank';
import {
  closingPrompt, generateQuestion, hashFraction, hashString, questionDetail, questionMemory, resetQuestionMemory,
} from './questions';

beforeEach(() => questionMemory.clear());

describe('hashes', () => {
  it.each([
    ['abc', 96354, 0.6354],
    ['Work & Career', -709185305, 0.8343],
    ['', 0, 0],
  ])('%j', (text, hash, fraction) => {
    expect(hashString(text)).toBe(hash);
    expect(hashFraction(text)).toBe(fraction);
  });
});

describe('generateQuestion', () => {
  it('picks the weighted type and the hashed template', () => {
    expect(generateQuestion('Finance', 'my rent', 'abc')).toEqual({
      question: 'What does my rent tell you about what you care about most?',
      archetype: 'values',
      detail: 'my rent',
    });
  });

  it('asks every type once before any twice, and no template twice in fifteen', () => {
    const types = Array.from({ length: 14 }, () => generateQuestion('Relationships', 'x', 's1').archetype);
    expect(new Set(types.slice(0, 7))).toEqual(new Set(archetypeKeys));
    expect(new Set(types.slice(7))).toEqual(new Set(archetypeKeys));
    const templates = questionMemory.get('s1:template:values')!;
    expect(templates).toHaveLength(2);
    // fifteen questions of one type: all fifteen templates once
    const seen = new Set<number>();
    for (let round = 0; round < 15; round++) {
      for (let i = 0; i < 7; i++) generateQuestion('Travel', 'y', 's2');
    }
    for (const key of archetypeKeys) {
      const list = questionMemory.get(`s2:template:${key}`)!;
      expect(new Set(list).size).toBe(15);
      list.forEach((n) => seen.add(n as number));
    }
    expect(seen.size).toBe(15);
  });

  it.each([
    ['white space gives "this"', '   ', 'this'],
    ['dollar patterns are inserted literally', "$& and $1 and $'", "$& and $1 and $'"],
  ])('the detail: %s', (_name, detail, text) => {
    const q = generateQuestion('Finance', detail, 'abc');
    expect(q.detail).toBe(text);
    expect(q.question).toBe(archetypes.values[5].split('{detail}').join(text));
  });

  it('forgets only the session it resets', () => {
    generateQuestion('Finance', 'a', 'abc');
    generateQuestion('Finance', 'a', 'abcd');
    resetQuestionMemory('abc');
    const keys = [...questionMemory.keys()];
    expect(keys).toHaveLength(2);
    expect(keys.every((k) => k.startsWith('abcd:'))).toBe(true);
    // a session starting again asks as it did first
    expect(generateQuestion('Finance', 'a', 'abc').archetype).toBe('values');
  });
});

describe('closing prompts and details', () => {
  it('picks the prompt by the topic hash', () => {
    expect(closingPrompt('Work & Career')).toBe('Anything else you want to explore about Work & Career before we move on?');
    expect(closingPrompt('$&')).toContain('about $&');
  });

  it.each([
    [60, 60],
    [61, 60],
  ])('a sentence of %i characters gives a detail of %i', (length, detailLength) => {
    const detail = questionDetail('x'.repeat(length));
    expect(detail).toHaveLength(detailLength);
    if (length > 60) expect(detail.endsWith('...')).toBe(true);
  });
});
