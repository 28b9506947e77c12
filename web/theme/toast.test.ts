import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { showToast, toastStore } from './toast';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

test('a toast shows at once and goes after 2,000 ms', () => {
  showToast('Saved', 'success');
  expect(toastStore.getState().toast).toEqual({ msg: 'Saved', type: 'success' });
  vi.advanceTimersByTime(1999);
  expect(toastStore.getState().toast?.msg).toBe('Saved');
  vi.advanceTimersByTime(1);
  expect(toastStore.getState().toast).toBeNull();
});

test('a second toast 1,500 ms later replaces the first and goes when the first one is due', () => {
  showToast('Saved', 'success');
  vi.advanceTimersByTime(1500);
  showToast('Open failed');
  expect(toastStore.getState().toast).toEqual({ msg: 'Open failed', type: '' });
  vi.advanceTimersByTime(500);
  expect(toastStore.getState().toast).toBeNull();
});
