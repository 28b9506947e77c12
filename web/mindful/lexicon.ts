// The topic and emotion lexicons held for the run, their scoring, the classification of one
// sentence (locally, and by the service when the local result is weak), and the colours of topics
// and emotions. Every table keyed by a word, topic or emotion is a Map: those names come from
// users and the service, and a name such as "constructor" must never reach an object's prototype.
import { serviceClient } from '../account/serviceClient';
import { builtinTopics } from './builtinLexicon';
import { canAskService, isNonEmptyText, isRecord } from './service';
import { tokenizeThought } from './text';

export type WordWeights = Map<string, number>;
export type Lexicon = Map<string, WordWeights>;

/** The lowest rounded topic score the local classifier accepts. */
export const topicThreshold = 0.35;
/** The lowest (unrounded) emotion score the local classifier accepts. */
export const emotionThreshold = 0.5;
export const uncategorized = 'Uncategorized';
export const neutral = 'neutral';

function builtinTopicLexicon(): Lexicon {
  const lexicon: Lexicon = new Map();
  for (const { topic, words } of builtinTopics) {
    const map: WordWeights = new Map();
    for (const weight of [3, 2, 1] as const) for (const word of words[weight]) map.set(word, weight);
    lexicon.set(topic, map);
  }
  return lexicon;
}

/** Topic name -> word -> weight; built-in topics first, service topics after them in order of arrival. */
export const topicLexicon: Lexicon = builtinTopicLexicon();
/** Emotion name -> word -> weight 1..3; empty until the service fills it. */
export const emotionLexicon: Lexicon = new Map();

export function getTopicThreshold(): number {
  return topicThreshold;
}

/** Three decimals, halves up; the small nudge keeps 0.3495 from becoming 0.349 through binary noise. */
export const round3 = (x: number) => Math.round(x * 1000 + 1e-9) / 1000;

export interface TopicScore { topic: string; score: number; matchedWords: string[] }

/** Every topic that a token matches, best first; equal scores keep the lexicon order. */
export function scoreTopics(tokens: readonly string[], lexicon: Lexicon = topicLexicon): TopicScore[] {
  const n = tokens.length;
  if (n === 0) return [];
  // A word held by several topics counts a share of its weight in each.
  const shares = new Map<string, number>();
  for (const token of tokens) {
    if (shares.has(token)) continue;
    let count = 0;
    for (const words of lexicon.values()) if (words.has(token)) count++;
    shares.set(token, count);
  }
  const scores: TopicScore[] = [];
  for (const [topic, words] of lexicon) {
    let raw = 0;
    const matchedWords: string[] = [];
    for (const token of tokens) {
      const weight = words.get(token);
      if (weight === undefined) continue;
      raw += weight / shares.get(token)!;
      matchedWords.push(token);
    }
    if (matchedWords.length > 0) scores.push({ topic, score: round3(raw * (matchedWords.length / n)), matchedWords });
  }
  // Array sort is stable, so equal scores stay in lexicon order.
  return scores.sort((a, b) => b.score - a.score);
}

export interface EmotionScore { emotion: string; score: number }

export function scoreEmotion(tokens: readonly string[], lexicon: Lexicon = emotionLexicon): EmotionScore {
  const n = tokens.length;
  let best: EmotionScore | null = null;
  if (n > 0) {
    for (const [emotion, words] of lexicon) {
      let sum = 0;
      let matches = 0;
      for (const token of tokens) {
        const weight = words.get(token);
        if (weight === undefined) continue;
        sum += weight;
        matches++;
      }
      if (matches === 0) continue;
      const score = sum * (matches / n);
      if (!best || score > best.score) best = { emotion, score };
    }
  }
  if (!best || best.score < emotionThreshold) return { emotion: neutral, score: 0 };
  return { emotion: best.emotion, score: round3(best.score) };
}

export interface ThoughtClassification {
  sentence: string;
  topic: string;
  score: number;
  /** The tokens that matched the best local topic, in token order. */
  words: string[];
  emotion: string;
  emotionScore: number;
}

export function classifyLocal(sentence: string): ThoughtClassification {
  const tokens = tokenizeThought(sentence);
  const { emotion, score: emotionScore } = scoreEmotion(tokens);
  const best = scoreTopics(tokens)[0];
  if (best && best.score >= topicThreshold) {
    return { sentence, topic: best.topic, score: best.score, words: best.matchedWords, emotion, emotionScore };
  }
  return { sentence, topic: uncategorized, score: best?.score ?? 0, words: best?.matchedWords ?? [], emotion, emotionScore };
}

/**
 * Classifies locally, and asks the service when the local topic is weak or not on the board, or
 * the local emotion is weak. Never fails: without an acceptable answer the local result stands.
 * The answer's topic and emotion are judged each on its own, so an answer that carries only one of
 * them still gives that one; only an answer that is not an object is dropped whole.
 */
export async function classifyThought(sentence: string, boardTopics: readonly string[] = []): Promise<ThoughtClassification> {
  const local = classifyLocal(sentence);
  const uncategorised = local.topic === uncategorized;
  const weakEmotion = local.emotion === neutral || local.emotionScore < emotionThreshold;
  const board = boardTopics.length > 0;
  const onBoard = board && boardTopics.includes(local.topic);
  if (!uncategorised && !weakEmotion && (!board || onBoard)) return local;
  if (!canAskService()) return local;

  let answer: unknown;
  try {
    answer = await serviceClient.post('/classify', { sentence, boardTopics: [...boardTopics] });
  } catch {
    return local;
  }
  if (!isRecord(answer)) return local;
  const { topic, emotion } = answer;
  // The confidence is also the score kept: without a finite number there is none to keep.
  const confidence = typeof answer.confidence === 'number' && Number.isFinite(answer.confidence) ? answer.confidence : null;
  const result = { ...local };
  if ((uncategorised || (board && !onBoard)) && isNonEmptyText(topic) && topic !== uncategorized
    && confidence !== null && confidence > 0.3) {
    result.topic = topic;
    result.score = confidence;
  }
  if (weakEmotion && isNonEmptyText(emotion) && emotion !== neutral) {
    result.emotion = emotion;
    result.emotionScore = confidence ?? 0;
  }
  return result;
}

/** Border colour of a thought by its emotion; neutral and unknown emotions have none. */
export const emotionColors: ReadonlyMap<string, string> = new Map([
  ['joyful', '#fbbf24'],
  ['calm', '#5eead4'],
  ['anxious', '#fb923c'],
  ['frustrated', '#ef4444'],
  ['sad', '#818cf8'],
  ['hopeful', '#34d399'],
]);

export const extraTopicColors = [
  '#f97316', '#06b6d4', '#8b5cf6', '#ec4899', '#14b8a6', '#f59e0b', '#6366f1', '#10b981', '#ef4444', '#84cc16',
];

// A name keeps the colour it was first given for the rest of the run.
const topicColors = new Map<string, string>([
  ...builtinTopics.map((t) => [t.topic, t.colour] as [string, string]),
  [uncategorized, '#6b7280'],
]);
let extraColorCounter = 0;

/** Background colour of a topic branch; a new name takes the next extra colour, in turn. */
export function topicColor(name: string): string {
  let colour = topicColors.get(name);
  if (colour === undefined) {
    colour = extraTopicColors[extraColorCounter % extraTopicColors.length];
    extraColorCounter++;
    topicColors.set(name, colour);
  }
  return colour;
}
