// What the benchmark scripts read of processes from /proc: a process's descendants and the fields of a stat file.
import { readFileSync, readdirSync } from 'node:fs';

/** The process and all its descendants. */
export function processTree(pid) {
  const kids = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const ppid = statField(`/proc/${entry}/stat`, 1);
    if (ppid) kids.set(ppid, [...(kids.get(ppid) ?? []), Number(entry)]);
  }
  const out = [];
  const walk = (p) => {
    out.push(p);
    for (const k of kids.get(p) ?? []) walk(k);
  };
  walk(pid);
  return out;
}

/**
 * A field of a stat file (`/proc/<pid>/stat`, or a thread's under `task/`), counted from the one after the
 * command name (0: the state, 1: the parent, 7: minor page faults, 11 and 12: user and system ticks); 0 once
 * the process has ended.
 */
export function statField(path, index) {
  try {
    const stat = readFileSync(path, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[index]);
  } catch {
    return 0;
  }
}
