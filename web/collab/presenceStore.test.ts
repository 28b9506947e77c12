import { beforeEach, describe, expect, it } from 'vitest';
import { presenceStore, presenceColorIndex, presenceColors } from './presenceStore';
import { awarenessStateOf } from './connection';

beforeEach(() => presenceStore.getState().clear());

describe('presence', () => {
  it('lists remote users by client id, without states lacking a user id or from our own user', () => {
    presenceStore.getState().setLocalUserId('me');
    presenceStore.getState().updateFromAwareness(new Map<number, Record<string, unknown>>([
      [9, { userId: 'ab', userName: 'Ab', lockedNodeId: 'n1' }],
      [3, { userId: 'cd', userName: 'Cd', avatarUrl: 'a.png', selectedNodeId: 'n1', lockedNodeId: 'n1' }],
      [5, { userId: '', userName: 'nobody' }],
      [7, { userId: 'me', userName: 'my other page', lockedNodeId: 'n2' }],
      [8, {}],
    ]));
    const { remoteUsers, getRemoteUsersList, getLockedNodes } = presenceStore.getState();
    expect(Object.keys(remoteUsers)).toEqual(['3', '9']);
    expect(remoteUsers[9]).toEqual({ userId: 'ab', userName: 'Ab', avatarUrl: null, lockedNodeId: 'n1', selectedNodeId: null, color: '#26de81' });
    expect(getRemoteUsersList().map((u) => u.userId)).toEqual(['cd', 'ab']);
    // Of two users locking one node the later one is given; our own other page locks nothing here.
    expect(getLockedNodes()).toEqual({ n1: { userName: 'Ab', color: '#26de81' } });
  });

  it('colour index is the sum of the id\'s code units modulo 10', () => {
    expect(presenceColorIndex('ab')).toBe(5);
    expect(presenceColors[presenceColorIndex('')]).toBe('#ff6b6b');
  });

  it.each([
    [{ id: 'u1', name: 'Ann', email: 'a@x' }, 'u1', 'Ann'],
    [{ userId: 'u2', id: 'other', email: 'b@x' }, 'u2', 'b@x'],
    [{ id: 'u3' }, 'u3', 'Anonymous'],
  ])('publishes %j as %s / %s', (user, userId, userName) => {
    expect(awarenessStateOf(user)).toEqual({ userId, userName, avatarUrl: null, lockedNodeId: null, selectedNodeId: null });
  });
});
