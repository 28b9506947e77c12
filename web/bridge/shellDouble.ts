// A test double of the shell's internals object: records every command, answers from a table, and
// delivers events to the callbacks the page registered. Vitest uses `createShellDouble`; browser tests
// inject `installShellDouble` before the page loads (`page.addInitScript(installShellDouble, config)`),
// which is why that function is self-contained.
import type { ShellInternals } from './types';

/** One recorded command: its name and argument object. */
export interface ShellCall {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

/** How the double answers a command: a value to resolve with, or an error text to reject with. */
export type ShellAnswer = { resolve: unknown } | { reject: unknown };

export interface ShellDoubleConfig {
  /** Answers by command name; a missing name resolves with null. */
  answers?: Record<string, ShellAnswer>;
}

export interface ShellDouble extends ShellInternals {
  calls: ShellCall[];
  /** Calls every callback registered for the event through `plugin:event|listen`. */
  emit(event: string, payload: unknown): void;
  /** Replaces the answer of one command, or supplies it from a function of the arguments. */
  answer(cmd: string, answer: ShellAnswer | ((args: Record<string, unknown> | undefined) => unknown)): void;
}

export function createShellDouble(config: ShellDoubleConfig = {}): ShellDouble {
  const calls: ShellCall[] = [];
  const callbacks = new Map<number, (payload: unknown) => void>();
  const listeners: { event: string; handler: number }[] = [];
  const answers = new Map<string, ShellAnswer | ((args: Record<string, unknown> | undefined) => unknown)>(
    Object.entries(config.answers ?? {}),
  );
  let nextId = 1;

  return {
    calls,
    invoke(cmd, args) {
      const record = args as Record<string, unknown> | undefined;
      calls.push({ cmd, args: record });
      if (cmd === 'plugin:event|listen' && record) {
        listeners.push({ event: String(record.event), handler: Number(record.handler) });
        return Promise.resolve(listeners.length);
      }
      const answer = answers.get(cmd);
      if (typeof answer === 'function') return Promise.resolve().then(() => answer(record));
      if (answer && 'reject' in answer) return Promise.reject(answer.reject);
      return Promise.resolve(answer ? answer.resolve : null);
    },
    transformCallback(cb) {
      const id = nextId++;
      callbacks.set(id, cb);
      return id;
    },
    emit(event, payload) {
      for (const listener of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({ event, id: listener.handler, payload });
      }
    },
    answer(cmd, answer) {
      answers.set(cmd, answer);
    },
  };
}

/**
 * Installs a double as `window.__TW_SHELL__` in a browser page, before its scripts run. Calls are kept in
 * `window.__TW_SHELL_CALLS__`; `window.__TW_SHELL_EMIT__(event, payload)` delivers an event.
 */
export function installShellDouble(config: ShellDoubleConfig = {}): void {
  const w = window as unknown as Record<string, unknown>;
  const calls: { cmd: string; args: unknown }[] = [];
  const callbacks: Record<number, (payload: unknown) => void> = {};
  const listeners: { event: string; handler: number }[] = [];
  const answers = config.answers ?? {};
  let nextId = 1;
  w.__TW_SHELL_CALLS__ = calls;
  w.__TW_SHELL_EMIT__ = (event: string, payload: unknown) => {
    for (const l of listeners) if (l.event === event) callbacks[l.handler]?.({ event, id: l.handler, payload });
  };
  w.__TW_SHELL__ = Object.freeze({
    invoke(cmd: string, args?: Record<string, unknown>) {
      calls.push({ cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      if (cmd === 'plugin:event|listen' && args) {
        listeners.push({ event: String(args.event), handler: Number(args.handler) });
        return Promise.resolve(listeners.length);
      }
      const answer = answers[cmd];
      if (answer && 'reject' in answer) return Promise.reject(answer.reject);
      return Promise.resolve(answer ? answer.resolve : null);
    },
    transformCallback(cb: (payload: unknown) => void) {
      const id = nextId++;
      callbacks[id] = cb;
      return id;
    },
  });
}

/** The text of an init script that installs the double with this configuration (for `openPage({ init })`). */
export function shellDoubleScript(config: ShellDoubleConfig = {}): string {
  return `(${installShellDouble.toString()})(${JSON.stringify(config)});`;
}
