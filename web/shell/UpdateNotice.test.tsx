// @vitest-environment jsdom
// The update check starts once per page, and a notice mounted again shows the last status.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, test, vi } from 'vitest';
import type { UpdateStatus } from '../bridge/types';
import { UpdateNotice } from './UpdateNotice';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

test('one check whatever the remounts; the status survives them', () => {
  let report: ((s: UpdateStatus) => void) | null = null;
  const onUpdateStatus = vi.fn((cb: (s: UpdateStatus) => void) => { report = cb; });
  (window as unknown as { electronAPI: object }).electronAPI = { onUpdateStatus, removeUpdateStatusListener: () => {} };
  const host = document.createElement('div');
  const mount = () => {
    const root = createRoot(host);
    act(() => root.render(<UpdateNotice />));
    return root;
  };
  let root = mount();
  act(() => report!({ status: 'downloading', version: '3.0.0' }));
  act(() => root.unmount());
  root = mount();
  expect(onUpdateStatus).toHaveBeenCalledTimes(1);
  expect(host.textContent).toBe('Downloading v3.0.0...');
  act(() => root.unmount());
});
