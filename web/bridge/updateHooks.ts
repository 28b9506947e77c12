// The page-wide slots through which the update check and the bridge meet: the update-check module puts its
// `checkForUpdate` here when it loads and keeps the update it found in `pendingUpdate`, and where that check
// reports in `reportStatus`, so that an install the user asks for later can report its failure there.
import type { PendingUpdate, UpdateStatus } from './types';

export interface UpdateHooks {
  checkForUpdate: ((onStatus: (status: UpdateStatus) => void) => void | Promise<void>) | null;
  pendingUpdate: PendingUpdate | null;
  reportStatus?: ((status: UpdateStatus) => void) | null;
}

export const updateHooks: UpdateHooks = { checkForUpdate: null, pendingUpdate: null };
