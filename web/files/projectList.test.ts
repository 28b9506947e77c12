import { describe, expect, it } from 'vitest';
import { badgeState, formatRelativeTime, mergeProjectLists, samePath } from './projectList';

const file = (name: string, modified: number, cloudProjectId: string | null = null, cloudSync = true) => ({
  name, path: `/home/u/Documents/Tarnwick MindMaps/${name}.twkm`, modified, cloudProjectId, cloudSync,
});
const cloud = (id: string, updated: number, role?: string) => ({
  id, name: `Cloud ${id}`, updated_at: new Date(updated).toISOString(), ...(role ? { role } : {}),
});

describe('mergeProjectLists', () => {
  it('a file that records a cloud id stands for that project; equal times keep local first; newest first', () => {
    const rows = mergeProjectLists(
      [file('Linked', 1000, 'C'), file('Same time', 5000), file('Old', 10)],
      [cloud('C', 9000), cloud('D', 5000, 'view'), cloud('E', 7000)],
    );
    expect(rows.map((r) => [r.name, r.source, r.role])).toEqual([
      ['Cloud E', 'cloud', 'owner'],
      ['Same time', 'local', undefined],
      ['Cloud D', 'cloud', 'view'],
      ['Linked', 'local', undefined],
      ['Old', 'local', undefined],
    ]);
    expect(rows[3]).toMatchObject({ cloudProjectId: 'C', modified: 1000, key: file('Linked', 0).path });
  });

  it('two files recording one cloud id are two rows', () => {
    expect(mergeProjectLists([file('A', 2, 'C'), file('B', 1, 'C')], [cloud('C', 3)])).toHaveLength(2);
  });
});

describe('formatRelativeTime', () => {
  const now = Date.parse('2026-06-15T12:00:00Z');
  it.each([
    [-30_000, 'Just now'],
    [59_999, 'Just now'],
    [60_000, '1m ago'],
    [59 * 60_000 + 59_000, '59m ago'],
    [119 * 60_000, '1h ago'],
    [6 * 86_400_000 + 23 * 3_600_000, '6d ago'],
  ])('%i ms ago reads %j', (ago, text) => {
    expect(formatRelativeTime(now - ago, now)).toBe(text);
  });
  it('exactly seven days ago shows the date', () => {
    const then = now - 7 * 86_400_000;
    expect(formatRelativeTime(then, now)).toBe(new Date(then).toLocaleDateString());
  });
});

describe('samePath and the badge', () => {
  it.each([
    ['/home/u/Docs/a.twkm', '/home/u/Docs/a.twkm', true],
    ['C:\\Users\\U\\Docs\\a.twkm', '\\\\?\\C:\\Users\\U\\Docs\\A.twkm', true],
    ['/home/u/Docs//a.twkm', '/home/u/Docs/a.twkm', true],
    ['/home/u/Docs/a.twkm', '/srv/link/home/u/Docs/a.twkm', true],
    ['/home/u/Docs/a.twkm', '/home/u/Docs/b.twkm', false],
    ['/home/u/Docs/a.twkm', '/home/u/Docs/xa.twkm', false],
    ['/home/u/Docs/a.twkm', null, false],
  ])('%j and %j: %j', (a, b, same) => {
    expect(samePath(a, b)).toBe(same);
  });
  it.each([
    ['c', true, 'synced'],
    [null, true, 'pending'],
    ['c', false, 'disabled'],
  ] as const)('cloud id %j with sync %j is %j', (id, sync, state) => {
    expect(badgeState(id, sync)).toBe(state);
  });
});
