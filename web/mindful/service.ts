// When thought capture may ask the service: whenever the page is online. A signed-out user asks
// too; the service client adds the access token only when there is one.
import { viewStore } from '../canvas/viewStore';

export function canAskService(): boolean {
  return viewStore.getState().isOnline;
}

export const isNonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== '';
export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
