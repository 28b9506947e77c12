// Corrections of a placed thought (its emotion, its topic branch) and the feedback that reports the
// thought's words with the chosen emotion or topic to the service. Feedback is fire and forget:
// nobody waits for it and every failure is dropped.
import { serviceClient } from '../account/serviceClient';
import type { MindMapNode } from '../document/records';
import { tokenizeThought } from './text';

export interface EmotionOption { key: string; label: string; icon: string; colour: string }

export const emotionOptions: readonly EmotionOption[] = [
  { key: 'joyful', label: 'Joyful', icon: '\u2600', colour: '#fbbf24' },
  { key: 'calm', label: 'Calm', icon: '~', colour: '#5eead4' },
  { key: 'anxious', label: 'Anxious', icon: '\u25C7', colour: '#fb923c' },
  { key: 'frustrated', label: 'Frustrated', icon: '\u25B2', colour: '#ef4444' },
  { key: 'sad', label: 'Sad', icon: '\u25C6', colour: '#818cf8' },
  { key: 'hopeful', label: 'Hopeful', icon: '\u2191', colour: '#34d399' },
  { key: 'neutral', label: 'Neutral', icon: '\u2014', colour: '#6b7280' },
];

const feedbackTokenLimit = 20;

/** The node's current emotion: the first of its markers that is an emotion key. */
export function currentEmotion(node: MindMapNode): EmotionOption | null {
  for (const marker of Array.isArray(node.markers) ? node.markers : []) {
    const option = emotionOptions.find((o) => o.key === marker);
    if (option) return option;
  }
  return null;
}

/**
 * The corrections a node offers: null unless it sits exactly two levels below the root (a
 * thought under a topic branch); else the other topics it can move to, in the root's order.
 */
export function correctionTargets(root: MindMapNode, nodeId: string): { topics: string[] } | null {
  if (nodeId === root.id) return null;
  const parent = root.children.find((branch) => branch.children.some((c) => c.id === nodeId));
  if (!parent || parent.id === 'root') return null;
  return { topics: root.children.map((c) => c.text).filter((t) => t !== parent.text) };
}

export function suggestEmotionWords(text: string, emotion: string): void {
  const tokens = tokenizeThought(text).slice(0, feedbackTokenLimit);
  for (const word of tokens) {
    serviceClient.post('/emotions/suggest', { word, emotion, weight: 1 }).catch(() => {});
  }
}

export function suggestTopicWords(text: string, topic: string): void {
  const tokens = tokenizeThought(text).slice(0, feedbackTokenLimit);
  if (tokens.length === 0) return;
  const entries = tokens.map((word) => ({ word, topic, weight: 1 }));
  serviceClient.post('/lexicon/suggest-batch', { entries }).catch(() => {});
}
