import { createStore } from 'zustand/vanilla';

// The application's single toast. File operations and collaboration errors report through it.
export const toastDurationMs = 2000;

export type ToastType = 'success' | '';

export interface Toast {
  msg: string;
  type: ToastType;
}

export const toastStore = createStore<{ toast: Toast | null }>(() => ({ toast: null }));

/**
 * Shows `message` at once, replacing any toast on display, and removes the toast 2 s later.
 * An earlier call's removal is not cancelled, so a quick second toast goes when the first one's time is up.
 */
export function showToast(message: string, type: ToastType = ''): void {
  toastStore.setState({ toast: { msg: message, type } });
  setTimeout(() => toastStore.setState({ toast: null }), toastDurationMs);
}

/** Shows `message` until another toast replaces it: the notice of work still under way. */
export function showLastingToast(message: string, type: ToastType = ''): void {
  toastStore.setState({ toast: { msg: message, type } });
}
