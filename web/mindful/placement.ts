// Placing written thoughts on the map: each sentence goes into the selected topic branch, or the
// branch of its local topic, or the one the service names, and is logged in the writing session.
// A placement that waited for the service and finds another project open is not put on the map;
// the session keeps it, marked as not placed.
import { documentStore, type DocumentStore } from '../document/store';
import { classifyLocal, classifyThought, topicColor, uncategorized } from './lexicon';
import { topicBranchOf } from './operations';
import { mindfulSessionStore, type MindfulSessionStore } from './sessionStore';
import { splitSentences } from './text';

export interface PlacementStores { document: DocumentStore; session: MindfulSessionStore }

const pageStores: PlacementStores = { document: documentStore, session: mindfulSessionStore };

export async function placeThought(sentence: string, stores: PlacementStores = pageStores): Promise<void> {
  const doc = stores.document.getState();
  const session = stores.session.getState();
  const branch = topicBranchOf(doc.root, doc.selectedNodeId);
  if (branch && branch.text !== '') {
    // Into the selected branch by its id, whatever other branches share its text.
    const { emotion } = classifyLocal(sentence);
    doc.addMindfulThought(sentence, branch.text, topicColor(branch.text), emotion, branch.id);
    session.addNode(sentence, branch.text, 1, []);
    return;
  }

  const boardTopics = doc.root.children.map((c) => c.text).filter((t) => typeof t === 'string' && t !== '');
  const local = classifyLocal(sentence);
  if (local.topic !== uncategorized && (boardTopics.length === 0 || boardTopics.includes(local.topic))) {
    doc.addMindfulThought(local.sentence, local.topic, topicColor(local.topic), local.emotion);
    session.addNode(local.sentence, local.topic, local.score, local.words);
    return;
  }

  const generation = doc.projectGeneration;
  const c = await classifyThought(sentence, boardTopics);
  const topic = c.topic || uncategorized;
  if (stores.document.getState().projectGeneration !== generation) {
    stores.session.getState().addNode(c.sentence, topic, c.score, c.words, false);
    return;
  }
  stores.document.getState().addMindfulThought(c.sentence, topic, topicColor(topic), c.emotion);
  stores.session.getState().addNode(c.sentence, topic, c.score, c.words);
}

/** Places every sentence of the text in order, each after the previous one has finished. */
export async function submitThoughts(text: string, stores: PlacementStores = pageStores): Promise<void> {
  for (const sentence of splitSentences(text)) await placeThought(sentence, stores);
}

/**
 * What a change of the thought box places at once: when the text ends in a sentence terminal and a
 * space or line feed, its sentences, and the rest (pieces too short to be sentences) to keep in
 * the box. Null when nothing is to be placed yet.
 */
export function typedSentences(text: string): { sentences: string[]; rest: string } | null {
  const last = text.slice(-1);
  if ((last !== ' ' && last !== '\n') || !/[.!?]/.test(text.slice(-2, -1))) return null;
  const trimmed = text.trimEnd();
  const sentences = splitSentences(trimmed);
  if (sentences.length === 0) return null;
  const end = trimmed.lastIndexOf(sentences[sentences.length - 1]);
  const rest = end < 0 ? '' : trimmed.slice(end + sentences[sentences.length - 1].length).trim();
  return { sentences, rest: rest === '' ? '' : `${rest} ` };
}
