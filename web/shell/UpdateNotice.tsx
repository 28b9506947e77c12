// The update notice of the desktop build: a small box in the bottom-right corner while an update is
// downloading, once it is ready to install, or when it failed. The check runs once per page; the last
// status lives beside the component, so a remounted notice shows it again.
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { ElectronAPI, UpdateStatus } from '../bridge/types';
import './updateNotice.css';

interface NoticeState { status: UpdateStatus | null; dismissed: boolean }

export const updateNoticeStore = createStore<NoticeState>()(() => ({ status: null, dismissed: false }));

let checkStarted = false;

function bridge(): Partial<ElectronAPI> | null {
  return (window as unknown as { electronAPI?: Partial<ElectronAPI> | null }).electronAPI ?? null;
}

const DownloadIcon = () => (
  <svg width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.5}>
    <path d="M8 2v8M5 7l3 3 3-3" /><path d="M3 11v2h10v-2" />
  </svg>
);
const CheckIcon = () => (
  <svg width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.5}>
    <path d="M3 8l4 4 6-8" />
  </svg>
);
const CrossIcon = () => (
  <svg width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.5}>
    <path d="M4 4l8 8M12 4l-8 8" />
  </svg>
);

export function UpdateNotice() {
  const status = useStore(updateNoticeStore, (s) => s.status);
  const dismissed = useStore(updateNoticeStore, (s) => s.dismissed);

  useEffect(() => {
    const api = bridge();
    if (!checkStarted && typeof api?.onUpdateStatus === 'function') {
      checkStarted = true;
      api.onUpdateStatus((next) => updateNoticeStore.setState({ status: next, dismissed: false }));
    }
    return () => bridge()?.removeUpdateStatusListener?.();
  }, []);

  if (!status || dismissed) return null;
  const dismiss = () => updateNoticeStore.setState({ dismissed: true });
  return (
    <div className="update-notification" role="status">
      {status.status === 'downloading' && (
        <>
          <span className="update-icon"><DownloadIcon /></span>
          <span>{`Downloading v${status.version}...`}</span>
        </>
      )}
      {status.status === 'ready' && (
        <>
          <span className="update-icon update-ready-icon"><CheckIcon /></span>
          <span>{`v${status.version} ready`}</span>
          <button className="update-install-btn" onClick={() => bridge()?.installUpdate?.()}>Restart to update</button>
          <button className="update-dismiss-btn" onClick={dismiss}>Later</button>
        </>
      )}
      {status.status === 'error' && (
        <>
          <span className="update-icon update-error-icon"><CrossIcon /></span>
          <span>Update failed</span>
          <button className="update-dismiss-btn" onClick={dismiss}>Dismiss</button>
        </>
      )}
    </div>
  );
}
