// The periodic refresh of the topic and emotion lexicons from the service. Each lexicon has its own
// poll, version and merge rule; a poll never shows or reports anything, and a failed one leaves
// the version as it was so the next poll asks again from there.
import { serviceClient } from '../account/serviceClient';
import { emotionLexicon, topicLexicon, type Lexicon } from './lexicon';
import { isRecord } from './service';
import { lexiconIgnoreWords } from './words';

export const lexiconRefreshMs = 300_000;

/** A version as the service gave it: opaque, sent back as text. */
export type LexiconVersion = number | string;

const clampWeight = (weight: number) => Math.min(3, Math.max(1, weight));

function wordsOf(lexicon: Lexicon, name: string) {
  let words = lexicon.get(name);
  if (!words) {
    words = new Map();
    lexicon.set(name, words);
  }
  return words;
}

/** A service word never lowers a topic weight, not even a built-in one; ignored words never enter. */
export function mergeTopicWord(word: string, topic: string, weight: number): void {
  const words = wordsOf(topicLexicon, topic);
  const w = word.toLowerCase();
  if (lexiconIgnoreWords.has(w)) return;
  words.set(w, Math.max(words.get(w) ?? 0, clampWeight(weight)));
}

/** The last weight the service sent for an emotion word wins, up or down. */
export function mergeEmotionWord(word: string, emotion: string, weight: number): void {
  wordsOf(emotionLexicon, emotion).set(word.toLowerCase(), clampWeight(weight));
}

/** A version worth keeping: a finite number or a non-empty text. */
function readVersion(value: unknown): LexiconVersion | null {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value !== '') return value;
  return null;
}

interface Poll {
  route: string;
  field: 'topic' | 'emotion';
  merge(word: string, name: string, weight: number): void;
  version: LexiconVersion;
  timer: ReturnType<typeof setInterval> | null;
}

const topicPoll: Poll = { route: '/lexicon', field: 'topic', merge: mergeTopicWord, version: 0, timer: null };
const emotionPoll: Poll = { route: '/emotions', field: 'emotion', merge: mergeEmotionWord, version: 0, timer: null };

async function sync(poll: Poll): Promise<void> {
  try {
    const answer = await serviceClient.get(`${poll.route}?since=${encodeURIComponent(String(poll.version))}`);
    if (!isRecord(answer) || answer.unchanged === true) return;
    if (!Array.isArray(answer.words)) return;
    for (const entry of answer.words) {
      // An entry that is not a record ends the poll: the words before it stay merged, the version
      // stays. One without a text word and name or a numeric weight is skipped.
      if (!isRecord(entry)) return;
      const { word, weight } = entry;
      const name = entry[poll.field];
      if (typeof word !== 'string' || typeof name !== 'string' || typeof weight !== 'number' || Number.isNaN(weight)) continue;
      poll.merge(word, name, weight);
    }
    const version = readVersion(answer.version);
    if (version !== null) poll.version = version;
  } catch {
    // Dropped: the next poll asks again from the same version.
  }
}

export const syncTopicLexicon = () => sync(topicPoll);
export const syncEmotionLexicon = () => sync(emotionPoll);

function start(poll: Poll, periodMs: number) {
  stop(poll);
  void sync(poll);
  poll.timer = setInterval(() => void sync(poll), periodMs);
}

function stop(poll: Poll) {
  if (poll.timer !== null) clearInterval(poll.timer);
  poll.timer = null;
}

export const startLexiconSync = (periodMs = lexiconRefreshMs) => start(topicPoll, periodMs);
export const startEmotionSync = (periodMs = lexiconRefreshMs) => start(emotionPoll, periodMs);
export const stopLexiconSync = () => stop(topicPoll);
export const stopEmotionSync = () => stop(emotionPoll);

/** The versions last merged (for tests and diagnostics). */
export const lexiconVersions = () => ({ topic: topicPoll.version, emotion: emotionPoll.version });
