// Reflective questions chosen without randomness: a string hash of the session id and a use counter
// picks a question type, weighted by the thought's topic, then a template of that type, so a
// session does not repeat itself until every type and template has had its turn.
import { archetypeKeys, archetypes, closingPrompts, topicArchetypeWeights, type Archetype } from './questionBank';

/** Session id + ":archetype" -> types chosen; session id + ":template:" + type -> template numbers chosen. */
export const questionMemory = new Map<string, Array<string | number>>();

/** 31-multiplier string hash over UTF-16 code units, wrapped to a signed 32-bit integer. */
export function hashString(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return h;
}

export function hashFraction(text: string): number {
  return ((hashString(text) & 0x7fffffff) % 10000) / 10000;
}

function used(key: string): Array<string | number> {
  let list = questionMemory.get(key);
  if (!list) {
    list = [];
    questionMemory.set(key, list);
  }
  return list;
}

function archetypeWeight(topic: string, archetype: Archetype): number {
  const weight = topicArchetypeWeights.get(topic)?.[archetypeKeys.indexOf(archetype)];
  return weight ? weight : 1;
}

function pickArchetype(topic: string, sessionId: string): Archetype {
  const chosen = used(`${sessionId}:archetype`);
  const counts = archetypeKeys.map((k) => chosen.filter((c) => c === k).length);
  const fewest = Math.min(...counts);
  const candidates = archetypeKeys.filter((_, i) => counts[i] === fewest);
  const weights = candidates.map((k) => archetypeWeight(topic, k));
  let draw = hashFraction(sessionId + String(chosen.length)) * weights.reduce((a, b) => a + b, 0);
  let pick = candidates[candidates.length - 1];
  for (let i = 0; i < candidates.length; i++) {
    draw -= weights[i];
    if (draw <= 0) {
      pick = candidates[i];
      break;
    }
  }
  chosen.push(pick);
  return pick;
}

function pickTemplate(archetype: Archetype, sessionId: string): string {
  const chosen = used(`${sessionId}:template:${archetype}`);
  const all = archetypes[archetype].map((_, i) => i + 1);
  const fresh = all.filter((n) => !chosen.includes(n));
  const candidates = fresh.length > 0 ? fresh : all;
  // Math.abs of a 32-bit integer is exact in floating point, -2147483648 included.
  const index = Math.abs(hashString(sessionId + archetype + String(chosen.length))) % candidates.length;
  chosen.push(candidates[index]);
  return archetypes[archetype][candidates[index] - 1];
}

export interface GeneratedQuestion { question: string; archetype: Archetype; detail: string }

export function generateQuestion(topic: string, detail: string, sessionId: string): GeneratedQuestion {
  const archetype = pickArchetype(topic, sessionId);
  const template = pickTemplate(archetype, sessionId);
  const text = detail.trim() || 'this';
  // split/join inserts the text literally (no "$&" patterns as with replace).
  return { question: template.split('{detail}').join(text), archetype, detail: text };
}

export function closingPrompt(topic: string): string {
  return closingPrompts[Math.abs(hashString(topic)) % closingPrompts.length].split('{topic}').join(topic);
}

export function resetQuestionMemory(sessionId: string): void {
  const prefix = `${sessionId}:`;
  for (const key of [...questionMemory.keys()]) if (key.startsWith(prefix)) questionMemory.delete(key);
}

/** The detail of a thought's question: the sentence, or its first 57 characters and "...". */
export function questionDetail(sentence: string): string {
  return sentence.length <= 60 ? sentence : `${sentence.slice(0, 57)}...`;
}
