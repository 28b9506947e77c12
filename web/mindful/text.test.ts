import { describe, expect, it } from 'vitest';
import { splitSentences, tokenizeThought } from './text';

describe('splitSentences', () => {
  it.each([
    ['an ellipsis never ends a sentence', 'Wait... what happened next', ['Wait... what happened next']],
    ['a decimal dot stays, the sentence dot splits', 'It costs 3.50 dollars. Then I left the shop.',
      ['It costs 3.50 dollars.', 'Then I left the shop.']],
    ['a piece under 10 characters is dropped, not joined', 'Hi there. How are you doing today?', ['How are you doing today?']],
    ['abbreviations match in any case as whole words', 'I said no. Then I left the room.', ['I said no. Then I left the room.']],
    ['a title keeps its sentence together', 'I met with Dr. Smith. He was nice to me today.',
      ['I met with Dr. Smith.', 'He was nice to me today.']],
    ['a word ending like an abbreviation still splits', 'I went to the Kidney. Then it was over now.',
      ['I went to the Kidney.', 'Then it was over now.']],
    ['initials and e.g.', 'e.g. this one is fine. U.S. policy is weird!', ['e.g. this one is fine.', 'U.S. policy is weird!']],
    ['a closing quote after the terminal does not split', 'He said "stop it now." and then he left us.',
      ['He said "stop it now." and then he left us.']],
    ['a line without a terminal is one sentence', 'no terminal at all here', ['no terminal at all here']],
    ['line breaks separate, blank lines only separate', 'first line here\n\n  \nsecond line here\r\nthird line here',
      ['first line here', 'second line here', 'third line here']],
    ['unicode white space splits and trims', 'Long enough one.\u00a0\u2003Another long one!\ufeff', ['Long enough one.', 'Another long one!']],
    ['the three terminals', 'Is it really you? Yes it is me! Fine then, okay.', ['Is it really you?', 'Yes it is me!', 'Fine then, okay.']],
    ['digit runs keep only one protected dot', 'Version 1.2.3 is out. It is great news today.', ['Version 1.2.3 is out.', 'It is great news today.']],
    ['a placeholder in the input comes out as a dot', 'odd \u0001 character inside', ['odd . character inside']],
  ])('%s', (_name, text, expected) => {
    expect(splitSentences(text)).toEqual(expected);
  });

  it.each([[''], [null], [undefined], [42], [{}], [['a sentence that is long']]])('%j gives nothing', (value) => {
    expect(splitSentences(value)).toEqual([]);
  });
});

describe('tokenizeThought', () => {
  it.each([
    ['contractions fold, stop words and numbers go', "I don't know, it's John's 2024 plan for self-care -- really!", ['john', 'plan', 'self-care']],
    ['letters outside ASCII split words', 'naïve café', ['na', 've', 'caf']],
    ['digits inside a word stay', '401k and 3rd and covid19 and 1-2', ['401k', '3rd', 'covid19']],
    ['underscores count, stripped single letters do not', '__ -y- a-b', ['__', 'a-b']],
    ['a typographic apostrophe is not folded', 'don\u2019t', ['don']],
    ["'re 've 'll 'd 'm stay joined", "we're they've i'll she'd i'm robot's", ['shed', 'robot']],
    ['repeats are kept in order', 'Boss boss BOSS deadline', ['boss', 'boss', 'boss', 'deadline']],
    ['only stop words, numbers and punctuation', 'I am, 12 ... and you?!', []],
    ['emoji and symbols become spaces', 'gym🏋️workout#cardio', ['gym', 'workout', 'cardio']],
    ['Cyrillic words leave nothing', 'привет мир', []],
  ])('%s', (_name, text, expected) => {
    expect(tokenizeThought(text)).toEqual(expected);
  });

  it('accepts any value', () => {
    for (const value of ['', null, 7, {}, []]) expect(tokenizeThought(value)).toEqual([]);
  });
});
