// The page-wide slots through which the update check and the bridge meet: the update-check module puts its
// `checkForUpdate` here when it loads and keeps the update it found in `pendingUpdate`.
import type { PendingUpdate, UpdateStatus } from './types';

export interface UpdateHooks {
  checkForUpdate: ((onStatus: (status: UpdateStatus) => void) => void | Promise<void>) | null;
  pendingUpdate: PendingUpdate | null;
}

export const updateHooks: UpdateHooks = { checkForUpdate: null, pendingUpdate: null };
