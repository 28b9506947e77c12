// The two text functions of thought capture: free text cut into sentences, and a sentence cut into
// lower-case tokens without stop words. Both are pure, keep no state and accept any value: anything
// that is not a non-empty text gives an empty list.
import { abbreviations, stopWords } from './words';

/** A sentence shorter than this (in UTF-16 code units) is dropped. */
export const minSentenceLength = 10;

/** Stands in for a protected dot while a line is split. */
export const sentencePlaceholder = '\u0001';

// JavaScript's \b and \w are ASCII-only, which is exactly the word character this text works with.
const abbreviationPattern = new RegExp(`\\b(${abbreviations.join('|')})\\.`, 'gi');
const dotRun = /\.{2,}/g;
const initialDot = /\b([A-Za-z])\./g;
const decimalDot = /(\d)\.(\d)/g;
const sentenceBreak = /(?<=[.!?])\s+/;
const placeholders = /\u0001/g;

/** Appends the sentences of one line to `out`. */
export function splitLineSentences(line: string, out: string[]): void {
  const protectedLine = line
    .replace(dotRun, (run) => sentencePlaceholder.repeat(run.length))
    .replace(abbreviationPattern, `$1${sentencePlaceholder}`)
    .replace(initialDot, `$1${sentencePlaceholder}`)
    .replace(decimalDot, `$1${sentencePlaceholder}$2`);
  for (const piece of protectedLine.split(sentenceBreak)) {
    const sentence = piece.replace(placeholders, '.').trim();
    if (sentence.length >= minSentenceLength) out.push(sentence);
  }
}

/** The sentences of a text in order, trimmed; a sentence never continues across a line break. */
export function splitSentences(text: unknown): string[] {
  if (typeof text !== 'string' || text === '') return [];
  const out: string[] = [];
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (line !== '') splitLineSentences(line, out);
  }
  return out;
}

/** The tokens of a text in order, repeats kept: a-z, 0-9, `_` and inner hyphens, no stop words. */
export function tokenizeThought(text: unknown): string[] {
  if (typeof text !== 'string' || text === '') return [];
  const cleaned = text
    .toLowerCase()
    .replace(/n't\b/g, 'nt')
    .replace(/'s\b/g, '')
    .replace(/'(m|re|ve|ll|d)\b/g, '$1')
    .replace(/[^\w\s-]/g, ' ')
    .replace(/\b\d+\b/g, '')
    .replace(/-{2,}/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  if (cleaned === '') return [];
  const tokens: string[] = [];
  for (const piece of cleaned.split(' ')) {
    const token = piece.replace(/^-+|-+$/g, '');
    if (token.length > 1 && !stopWords.has(token)) tokens.push(token);
  }
  return tokens;
}
