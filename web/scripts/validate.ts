// The shape test of a script before the action editor stores it: only that it is a list of step objects
// with recognised keys and list-valued blocks. Members, value kinds and names are left to the run.
import { truthy } from '../formulas/values';
import { stepKeys } from './interpreter';

const blockMembers = ['then', 'else', 'do', 'body'] as const;

/** What is left to do: a step to examine at its path, or a message to record when its turn comes. */
type Work = { step: unknown; at: string } | { problem: string };

/**
 * The problems of a script's shape in depth-first order; an empty list accepts it. The walk keeps its
 * own list of work instead of recursing, so a script nested any depth that JSON can hold is answered.
 */
export function validateScript(script: unknown): string[] {
  if (!Array.isArray(script)) return ['Script must be a JSON array'];
  const problems: string[] = [];
  // Last in, first out: the entries of a block are pushed in reverse to come out in their order.
  const pending: Work[] = [];
  const pushBlock = (steps: unknown[], path: string) => {
    for (let i = steps.length - 1; i >= 0; i--) pending.push({ step: steps[i], at: `${path}[${i}]` });
  };
  pushBlock(script, 'script');
  while (pending.length > 0) {
    const work = pending.pop()!;
    if ('problem' in work) {
      problems.push(work.problem);
      continue;
    }
    const { step, at } = work;
    if (typeof step !== 'object' || step === null) {
      problems.push(`${at}: must be an object`);
      continue;
    }
    const keys = Object.keys(step);
    if (!keys.some((k) => (stepKeys as readonly string[]).includes(k))) {
      problems.push(`${at}: no recognized action (${keys.join(', ')})`);
    }
    // The blocks in their order, each examined whole before the next: pushed last to first.
    for (let m = blockMembers.length - 1; m >= 0; m--) {
      const member = blockMembers[m];
      const block = Object.hasOwn(step, member) ? (step as Record<string, unknown>)[member] : undefined;
      if (!truthy(block)) continue;
      if (Array.isArray(block)) pushBlock(block, `${at}.${member}`);
      else pending.push({ problem: `${at}.${member}: must be an array` });
    }
  }
  return problems;
}
