// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { act, type ReactElement } from 'react';
import { createRoot } from 'react-dom/client';
import { documentStore } from '../document/store';
import { presenceStore, type RemoteUser } from './presenceStore';
import { CloudSyncIndicator, CollaboratorStrip } from './CollabIndicators';

const users = (n: number): Record<number, RemoteUser> => Object.fromEntries(Array.from({ length: n }, (_, i) => [i + 1, {
  userId: `u${i}`, userName: `User ${i}`, avatarUrl: null, lockedNodeId: null, selectedNodeId: null, color: '#ff6b6b',
}]));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function render(element: ReactElement): HTMLElement {
  const host = document.createElement('div');
  act(() => createRoot(host).render(element));
  return host;
}

function strip(n: number): Element | null {
  presenceStore.setState({ remoteUsers: users(n) });
  return render(<CollaboratorStrip />).querySelector('.collaborator-strip');
}

beforeEach(() => {
  documentStore.setState({ cloudProjectId: 'cp' });
  presenceStore.getState().clear();
});

describe('collaborator strip', () => {
  it.each([
    [0, null, null],
    [5, 5, null],
    [7, 5, '+2'],
  ])('%i collaborators: %s avatars, counter %s', (n, avatars, counter) => {
    const el = strip(n);
    if (avatars === null) return expect(el).toBeNull();
    expect(el!.querySelectorAll('.avatar-placeholder')).toHaveLength(avatars);
    expect(el!.querySelector('.collaborator-overflow')?.textContent ?? null).toBe(counter);
  });

  it('a project without a cloud id shows neither the strip nor the indicator', () => {
    documentStore.setState({ cloudProjectId: null });
    expect(strip(3)).toBeNull();
    expect(render(<CloudSyncIndicator />).innerHTML).toBe('');
  });

  it('with a cloud id and no connection the indicator reads "Disconnected from cloud"', () => {
    expect(render(<CloudSyncIndicator />).querySelector('.cloud-indicator')!.getAttribute('title')).toBe('Disconnected from cloud');
  });
});
