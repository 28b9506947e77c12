// The formula pass on the document store: scheduling, publishing the three maps, applying SET writes,
// and the two operations that add and remove formulas.
import { cloneNode, findNode } from '../document/tree';
import type { MindMapNode } from '../document/records';
import { applySideEffects, evaluateAllFormulas, maxSideEffectPasses, type PassOptions, type PassResult } from './pass';
import type { ResultMap } from './paths';
import { treeHasFormulas } from './formulaPresence';

/** Delay of a pass after the last change of the tree, and after the last fetched value arrived. */
export const formulaPassDelayMs = 16;
export const fetchRefreshDelayMs = 100;

/** What the pass needs of the document store. */
export interface FormulaHostState {
  root: MindMapNode;
  formulaResults: ResultMap;
  formulaErrors: Record<string, Record<string, string>>;
  formulaAnimations: Record<string, string>;
  _pushHistory(): void;
}

export interface FormulaHost {
  getState(): FormulaHostState;
  setState(partial: Partial<FormulaHostState>): void;
  subscribe(listener: (state: FormulaHostState, previous: FormulaHostState) => void): () => void;
}

interface PassTimers {
  formulaEvalTimer?: ReturnType<typeof setTimeout>;
  fetchRefreshTimer?: ReturnType<typeof setTimeout>;
  stop?: () => void;
  /** The last tree a side-effect pass published: it schedules no further pass. */
  ownTree?: MindMapNode;
}

// One pair of timers per store (one store per page).
const timersByStore = new WeakMap<FormulaHost, PassTimers>();

function timersOf(store: FormulaHost): PassTimers {
  let timers = timersByStore.get(store);
  if (!timers) {
    timers = {};
    timersByStore.set(store, timers);
  }
  return timers;
}

function isEmpty(map: object | null | undefined): boolean {
  if (!map) return true;
  for (const key in map) if (Object.hasOwn(map, key)) return false;
  return true;
}

/** Animations laid over those of the pass before it publishes them (script runs keep theirs a while). */
export type AnimationOverlay = (passAnimations: Record<string, string>) => Record<string, string>;

const overlays = new WeakMap<object, AnimationOverlay>();

export function setAnimationOverlay(store: object, overlay: AnimationOverlay): void {
  overlays.set(store, overlay);
}

const mapsOf = (store: FormulaHost, pass: PassResult) => {
  const overlay = overlays.get(store);
  return {
    formulaResults: pass.results,
    formulaErrors: pass.errors,
    formulaAnimations: overlay ? overlay(pass.animations) : pass.animations,
  };
};

/**
 * Runs the pass on the current tree and publishes its maps; then applies queued SET writes and evaluates
 * again, at most `maxSideEffectPasses` times. Records no history step. The trees it publishes schedule no
 * further pass: a SET that feeds on its own result (a counter) settles within these rounds, and the next
 * change from outside runs the pass again.
 */
export function evaluateFormulas(store: FormulaHost, options: PassOptions = {}): void {
  const timers = timersOf(store);
  const refresh = () => {
    clearTimeout(timers.fetchRefreshTimer);
    timers.fetchRefreshTimer = setTimeout(() => evaluateFormulas(store, options), fetchRefreshDelayMs);
  };
  const state = store.getState();
  if (!treeHasFormulas(state.root)) {
    // Nothing to evaluate: the maps are published (empty) only when they still hold something, so the
    // canvas does not lay a large map out again after every edit.
    if (isEmpty(state.formulaResults) && isEmpty(state.formulaErrors) && isEmpty(state.formulaAnimations)) return;
  }
  let pass = evaluateAllFormulas(state.root, refresh, options);
  store.setState(mapsOf(store, pass));

  let tree = store.getState().root;
  for (let i = 0; i < maxSideEffectPasses && pass.sideEffects.length > 0; i++) {
    let next: MindMapNode | undefined;
    try {
      next = applySideEffects(tree, pass.sideEffects, cloneNode);
    } catch {
      return; // a failed write: nothing of this side-effect pass is applied
    }
    if (!next) return; // every write found its value already stored
    pass = evaluateAllFormulas(next, refresh, options);
    timers.ownTree = next;
    store.setState({ root: next, ...mapsOf(store, pass) });
    tree = next;
  }
}

/** (Re)starts the pending pass: it runs 16 ms from now, replacing one already waiting. */
export function scheduleFormulaPass(store: FormulaHost, options: PassOptions = {}): void {
  const timers = timersOf(store);
  clearTimeout(timers.formulaEvalTimer);
  timers.formulaEvalTimer = setTimeout(() => evaluateFormulas(store, options), formulaPassDelayMs);
}

/**
 * Starts the formula pass of a page: every new `root` schedules a pass 16 ms later, a newer change
 * restarting the wait. Returns the function that stops it (and cancels both pending timers).
 */
export function startFormulaPass(store: FormulaHost, options: PassOptions = {}): () => void {
  const timers = timersOf(store);
  if (timers.stop) return timers.stop;
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.root !== previous.root && state.root !== timers.ownTree) scheduleFormulaPass(store, options);
  });
  const stop = () => {
    unsubscribe();
    clearTimeout(timers.formulaEvalTimer);
    clearTimeout(timers.fetchRefreshTimer);
    timers.formulaEvalTimer = undefined;
    timers.fetchRefreshTimer = undefined;
    timers.stop = undefined;
  };
  timers.stop = stop;
  return stop;
}

/** Sets `formulas[propPath]` of a node, as one history step; the text is stored as given. */
export function setNodeFormula(store: FormulaHost, id: string, propPath: string, formula: string): void {
  store.getState()._pushHistory();
  const root = cloneNode(store.getState().root);
  const node = findNode(root, id);
  if (node) {
    if (typeof node.formulas !== 'object' || node.formulas === null) node.formulas = {};
    // defineProperty, so that even a key such as "__proto__" becomes an ordinary entry.
    Object.defineProperty(node.formulas, propPath, { value: formula, enumerable: true, writable: true, configurable: true });
  }
  store.setState({ root });
}

/** Removes `formulas[propPath]` of a node, as one history step. */
export function removeNodeFormula(store: FormulaHost, id: string, propPath: string): void {
  store.getState()._pushHistory();
  const root = cloneNode(store.getState().root);
  const node = findNode(root, id);
  if (node && typeof node.formulas === 'object' && node.formulas !== null && Object.hasOwn(node.formulas, propPath)) {
    delete node.formulas[propPath];
  }
  store.setState({ root });
}
