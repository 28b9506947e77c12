// The toolbar's report of collaboration errors: one toast per new error text; a good connection
// forgets the last one, so the same error shows again after the connection has come back.
export interface SyncStatus {
  state: string;
  error: string | null;
}

export function createSyncErrorReporter(show: (message: string) => void): (status: SyncStatus) => void {
  let lastShown: string | null = null;
  return (status) => {
    if (status.state === 'error' && status.error && status.error !== lastShown) {
      show('Sync error: ' + status.error);
      lastShown = status.error;
    } else if (status.state === 'connected') {
      lastShown = null;
    }
  };
}
