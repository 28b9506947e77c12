import { afterEach, beforeEach, expect, test, vi } from 'vitest';

const h = vi.hoisted(() => ({
  signedIn: false,
  cloudAnswer: { success: true } as { success: boolean; error?: string },
  toasts: [] as string[],
}));
vi.mock('../account/getAuthStore', () => ({
  getAuthStore: async () => ({ getState: () => ({ isAuthenticated: h.signedIn }) }),
}));
vi.mock('../theme/toast', () => ({ showToast: (m: string, t = '') => h.toasts.push(t ? `${m}/${t}` : m) }));
vi.mock('../document/store', () => ({
  documentStore: {
    getState: () => ({
      saveToCloud: async () => h.cloudAnswer,
      getSerializableState: () => ({ projectName: 'P' }),
      projectPath: null,
      cloudProjectId: null,
    }),
  },
}));

import { saveProjectAs, saveProjectFile } from './projectFiles';

beforeEach(() => {
  h.toasts = [];
  vi.stubGlobal('window', {});
});
afterEach(() => vi.unstubAllGlobals());

test.each([
  [{ success: true }, 'Saved to cloud/success'],
  [{ success: false, error: 'Already saving' }, 'Save failed'],
])('a signed-in web Save goes to the service: %o shows %s', async (answer, toast) => {
  h.signedIn = true;
  h.cloudAnswer = answer;
  await saveProjectFile();
  await saveProjectAs();
  expect(h.toasts).toEqual([toast, toast]);
});
