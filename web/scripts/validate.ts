// The shape test of a script before the action editor stores it: only that it is a list of step objects
// with recognised keys and list-valued blocks. Members, value kinds and names are left to the run.
import { truthy } from '../formulas/values';
import { stepKeys } from './interpreter';

const blockMembers = ['then', 'else', 'do', 'body'] as const;

/** The problems of a script's shape in depth-first order; an empty list accepts it. */
export function validateScript(script: unknown): string[] {
  if (!Array.isArray(script)) return ['Script must be a JSON array'];
  const problems: string[] = [];
  const examine = (steps: unknown[], path: string) => {
    steps.forEach((step, i) => {
      const at = `${path}[${i}]`;
      if (typeof step !== 'object' || step === null) {
        problems.push(`${at}: must be an object`);
        return;
      }
      const keys = Object.keys(step);
      if (!keys.some((k) => (stepKeys as readonly string[]).includes(k))) {
        problems.push(`${at}: no recognized action (${keys.join(', ')})`);
      }
      for (const member of blockMembers) {
        const block = Object.hasOwn(step, member) ? (step as Record<string, unknown>)[member] : undefined;
        if (!truthy(block)) continue;
        if (Array.isArray(block)) examine(block, `${at}.${member}`);
        else problems.push(`${at}.${member}: must be an array`);
      }
    });
  };
  examine(script, 'script');
  return problems;
}
