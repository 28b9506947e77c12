// When thought capture may ask the service: only for a signed-in user while the page is online.
// Anything that fails while finding out counts as "no".
import { getAuthStore } from '../account/getAuthStore';
import { viewStore } from '../canvas/viewStore';

export async function canAskService(): Promise<boolean> {
  if (!viewStore.getState().isOnline) return false;
  try {
    return (await getAuthStore()).getState().isAuthenticated === true;
  } catch {
    return false;
  }
}

export const isText = (value: unknown): value is string => typeof value === 'string';
export const isNonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== '';
export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
