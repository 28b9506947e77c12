// Animations that a script run starts. They are merged into `formulaAnimations` with the run, and the
// formula pass that follows every new tree would replace that map with its own "_animation" results; so
// each one is laid over the pass's animations until its animation has played once, then taken away.
import { setAnimationOverlay } from '../formulas/formulaStore';
import { toText } from '../formulas/values';

/** How long a script's animation stays, by name: one period of its keyframes. */
export const scriptAnimationMs: Readonly<Record<string, number>> = Object.freeze({ pulse: 2000, glow: 2000, shake: 500 });

export interface AnimationHostState {
  formulaAnimations: Record<string, string>;
  projectGeneration: number;
}

export interface AnimationHost {
  getState(): AnimationHostState;
  setState(partial: Partial<AnimationHostState>): void;
}

interface Playing {
  name: string;
  generation: number;
  timer: ReturnType<typeof setTimeout>;
}

const putOwn = (map: Record<string, string>, key: string, value: string) =>
  Object.defineProperty(map, key, { value, enumerable: true, writable: true, configurable: true });

const hasOwnEntry = (map: Record<string, string> | null, key: string) => map !== null && Object.hasOwn(map, key);

/** The script animations of one store. */
export function createScriptAnimations(host: () => AnimationHost) {
  const playing = new Map<string, Playing>();
  let lastPass: Record<string, string> | null = null;
  let installed = false;

  // Only the animations of the project they were started in count.
  const current = () => {
    const generation = host().getState().projectGeneration;
    return [...playing].filter(([, p]) => p.generation === generation);
  };

  const overlay = (passAnimations: Record<string, string>) => {
    lastPass = passAnimations;
    const live = current();
    if (live.length === 0) return passAnimations;
    const out = { ...passAnimations };
    for (const [id, p] of live) putOwn(out, id, p.name);
    return out;
  };

  const end = (id: string, entry: Playing) => {
    if (playing.get(id) !== entry) return;
    playing.delete(id);
    const state = host().getState();
    if (state.projectGeneration !== entry.generation || state.formulaAnimations[id] !== entry.name) return;
    const next = { ...state.formulaAnimations };
    if (hasOwnEntry(lastPass, id)) putOwn(next, id, lastPass![id]);
    else delete next[id];
    host().setState({ formulaAnimations: next });
  };

  return {
    /** `formulaAnimations` with a run's animations laid over it; starts the time each one stays. */
    merge(runAnimations: Record<string, unknown>): Record<string, string> {
      if (!installed) {
        setAnimationOverlay(host(), overlay);
        installed = true;
      }
      const state = host().getState();
      const next = { ...state.formulaAnimations };
      for (const id of Object.keys(runAnimations)) {
        const name = toText(runAnimations[id]);
        putOwn(next, id, name);
        const old = playing.get(id);
        if (old) clearTimeout(old.timer);
        playing.delete(id);
        const ms = Object.hasOwn(scriptAnimationMs, name) ? scriptAnimationMs[name] : 0;
        if (ms === 0) continue; // no visual: nothing to keep
        const entry: Playing = { name, generation: state.projectGeneration, timer: undefined as never };
        entry.timer = setTimeout(() => end(id, entry), ms);
        playing.set(id, entry);
      }
      return next;
    },
  };
}
