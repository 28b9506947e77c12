// The page's one document store, composed: the model's core (web/document/store.ts) plus each
// subsystem's operations, written against a small host interface of the store, and the services
// through which the core tells the subsystems what happened. Modules below reach the same store
// through web/document/store.ts; this module completes it when the page's modules load.
import {
  composeDocumentStore,
  createDocumentCore,
  documentStore as pageDocumentStore,
  type DocumentStore,
} from '../document/store';
import { sortOperations } from '../document/sortOperations';
import { createCloudOperations } from '../account/cloudOperations';
import { createLiveOperations, createLiveServices, type LiveHost } from '../collab/liveOperations';
import { createFileOperations, type FileHost } from '../files/fileOperations';
import { isWebBuild } from '../files/persistence';
import type { FormulaHost } from '../formulas/formulaStore';
import { createFormulaOperations } from '../formulas/formulaOperations';
import { createActionOperations, type ActionHost } from '../scripts/actionOperations';
import { createMindfulOperations } from '../mindful/operations';

/** Gives a core store everything the subsystems add to it. */
function compose(store: DocumentStore): DocumentStore {
  return composeDocumentStore(store, { autosaves: isWebBuild, ...createLiveServices(() => store as unknown as LiveHost) }, [
    (set, get) => sortOperations(get, set),
    () => createFormulaOperations(() => store as unknown as FormulaHost),
    () => createActionOperations(() => store as unknown as ActionHost),
    () => createFileOperations(() => store as unknown as FileHost),
    () => createLiveOperations(() => store as unknown as LiveHost),
    (set, get) => createMindfulOperations(get, set),
    (set, get) => createCloudOperations(get, set, () => store),
  ]);
}

/** A new document store with every operation of the page's one (tests, benchmarks). */
export function createDocumentStore(): DocumentStore {
  return compose(createDocumentCore());
}

/** The page's one document store. */
export const documentStore = compose(pageDocumentStore);
