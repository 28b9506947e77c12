// The update check's reports for each answer of the updater.
import { afterEach, describe, expect, it } from 'vitest';
import type { ShellInternals, UpdateStatus } from './types';
import { checkForUpdate } from './updateCheck';
import { updateHooks } from './updateHooks';

function shell(answers: Record<string, () => unknown>): ShellInternals & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    invoke(cmd) {
      calls.push(cmd);
      try {
        return Promise.resolve(answers[cmd]?.());
      } catch (e) {
        return Promise.reject(e);
      }
    },
    transformCallback: () => 1,
  };
}

const fail = (text: string) => () => { throw text; };

afterEach(() => { updateHooks.pendingUpdate = null; });

describe('checkForUpdate', () => {
  const cases: [string, Record<string, () => unknown>, UpdateStatus[], string[]][] = [
    ['nothing offered', { 'plugin:updater|check': () => null }, [], ['plugin:updater|check']],
    ['feed unreachable: silent', { 'plugin:updater|check': fail('download failed: Could not connect') }, [],
      ['plugin:updater|check']],
    ['offered and verified', { 'plugin:updater|check': () => ({ version: '1.2.0-beta' }), 'plugin:updater|download_and_install': () => null },
      [{ status: 'downloading', version: '1.2.0-beta' }, { status: 'ready', version: '1.2.0-beta' }],
      ['plugin:updater|check', 'plugin:updater|download_and_install']],
    ['offered but not verified', {
      'plugin:updater|check': () => ({ version: '1.2.0' }),
      'plugin:updater|download_and_install': fail('no valid update public key is configured'),
    }, [{ status: 'downloading', version: '1.2.0' }, { status: 'error', error: 'no valid update public key is configured' }],
    ['plugin:updater|check', 'plugin:updater|download_and_install']],
  ];
  it.each(cases)('%s', async (_name, answers, reports, calls) => {
    const s = shell(answers);
    const seen: UpdateStatus[] = [];
    await checkForUpdate(s, (status) => seen.push(status));
    expect(seen).toEqual(reports);
    expect(s.calls).toEqual(calls);
    // Nothing is installed before the user asks.
    expect(s.calls).not.toContain('plugin:updater|install');
  });

  it('keeps the offered update, which installs and relaunches only when asked', async () => {
    const s = shell({ 'plugin:updater|check': () => ({ version: '2.0.0' }), 'plugin:updater|download_and_install': () => null });
    await checkForUpdate(s, () => {});
    expect(updateHooks.pendingUpdate?.version).toBe('2.0.0');
    await updateHooks.pendingUpdate!.installAndRelaunch!();
    expect(s.calls.at(-1)).toBe('plugin:updater|install');
  });
});
