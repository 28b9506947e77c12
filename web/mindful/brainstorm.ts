// One brainstorm request: the idea, an outline of the map and the selected node's text go to the
// service; its answer grows the map under the node chosen when the request started. Failures
// come back as the panel's error line and leave the map as it was.
import { serviceClient } from '../account/serviceClient';
import { documentStore, type DocumentStore } from '../document/store';
import type { MindMapNode } from '../document/records';
import { findNode } from '../document/tree';
import { isRecord } from './service';

export const mapContextLimit = 4000;
const outlineDepth = 3;
const outlineChildren = 6;

/** An indented outline of the map: the root's children at depth 0, six children a level, four levels. */
export function buildMapContext(root: MindMapNode): string {
  const lines: string[] = [];
  const walk = (node: MindMapNode, depth: number) => {
    lines.push(' '.repeat(2 * depth) + node.text);
    if (depth < outlineDepth) for (const child of node.children.slice(0, outlineChildren)) walk(child, depth + 1);
  };
  for (const child of root.children) walk(child, 0);
  return lines.join('\n').slice(0, mapContextLimit);
}

export const rateLimitText = 'Rate limit reached \u2014 try again in a minute';
export const signInText = 'Sign in to use brainstorm';
export const failedText = 'Brainstorm failed';
export const parentGoneText = 'The node to grow from was deleted \u2014 select another and try again';

export function brainstormErrorText(err: unknown): string {
  const status = isRecord(err) || err instanceof Error ? (err as { status?: unknown }).status : undefined;
  if (status === 429) return rateLimitText;
  if (status === 401) return signInText;
  const message = err instanceof Error ? err.message : '';
  return message || failedText;
}

export type BrainstormOutcome =
  /** Applied (or dropped because another project opened): empty the box. */
  | { kind: 'done'; suggestions: string[] }
  /** Nothing applied: keep the idea in the box and show the line. */
  | { kind: 'error'; error: string; suggestions: string[] }
  /** Another project opened while the request ran: nothing applied, the idea stays. */
  | { kind: 'stale' };

/** Sends the idea and applies the answer; never throws. */
export async function requestBrainstorm(idea: string, store: DocumentStore = documentStore): Promise<BrainstormOutcome> {
  const s = store.getState();
  // A selected id the tree does not hold counts as no selection. Without one the map grows from its
  // root, whatever id the loaded file gave it.
  const selected = s.selectedNodeId ? findNode(s.root, s.selectedNodeId) : null;
  const parentId = selected ? selected.id : s.root.id;
  const generation = s.projectGeneration;
  let answer: unknown;
  try {
    answer = await serviceClient.post('/brainstorm', {
      idea,
      mapContext: buildMapContext(s.root),
      parentText: selected ? selected.text : null,
    });
  } catch (err) {
    return { kind: 'error', error: brainstormErrorText(err), suggestions: [] };
  }
  const now = store.getState();
  if (now.projectGeneration !== generation) return { kind: 'stale' };
  const body = isRecord(answer) ? answer : {};
  const suggestions = Array.isArray(body.suggestions) ? body.suggestions.filter((x): x is string => typeof x === 'string') : [];
  if (!findNode(now.root, parentId)) return { kind: 'error', error: parentGoneText, suggestions };
  now.addBrainstormResult(parentId, body);
  return { kind: 'done', suggestions };
}
