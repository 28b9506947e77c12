import { expect, test } from 'vitest';
import { createSyncErrorReporter } from './syncErrorToast';

test('one toast per run of the same error; shown again after a good connection', () => {
  const shown: string[] = [];
  const report = createSyncErrorReporter((m) => shown.push(m));
  const seq: [string, string | null][] = [
    ['disconnected', null], ['connecting', null], ['error', 'Connection failed'], ['connecting', null],
    ['error', 'Connection failed'], ['error', 'Connection lost'], ['error', ''], ['connected', null],
    ['error', 'Connection lost'], ['disconnected', null], ['error', 'Connection lost'],
  ];
  for (const [state, error] of seq) report({ state, error });
  expect(shown).toEqual(['Sync error: Connection failed', 'Sync error: Connection lost', 'Sync error: Connection lost']);
});
