// A test double of the shell's internals object for the desktop build of the page: native dialogs answer
// what the test set, project files live in memory, every command is recorded in `window.__tw.calls`.

export interface FakeDesktop {
  saveAnswer?: string | null;
  openAnswer?: string | null;
  files?: Record<string, unknown>;
  last?: unknown;
  failSave?: string | null;
  /** `write_file` rejects with this text while it is set. */
  failWrite?: string | null;
  /**
   * The bridge is there while the page's modules load (so the page is the desktop build) and gone from the
   * first moment after: every later operation takes its web path.
   */
  bridgeGoneAfterStart?: boolean;
  /** Last-write times of the files, ms since 1970 (files without one are listed as written now). */
  modified?: Record<string, number>;
  /** `delete_project` answers this refusal. */
  refuseDelete?: string | null;
  /** Commands whose answer waits until the test calls `window.__tw.release(cmd)`; the answer is taken then. */
  hold?: string[];
  /** What the updater offers (null: nothing) and how its download ends (a text: it fails with it). */
  update?: { version: string; downloadError?: string } | null;
  /** The updater's check fails with this text (the feed cannot be reached). */
  updateCheckError?: string;
}

/** The init script that installs the double before the page's scripts run. */
export function desktopInit(fake: FakeDesktop = {}): string {
  return `(() => {
    const tw = window.__tw = Object.assign({ saveAnswer: null, openAnswer: null, files: {}, last: null, failSave: null, failWrite: null },
      ${JSON.stringify(fake)}, { calls: [] });
    const answers = {
      'plugin:dialog|save': () => tw.saveAnswer,
      'plugin:dialog|open': () => tw.openAnswer,
      'plugin:event|listen': () => 1,
      'save_project': (a) => {
        if (tw.failSave) throw tw.failSave;
        // The canonical form that load_project answers names the same file.
        const path = a.args.filePath.startsWith('/canonical/') ? a.args.filePath.slice(10) : a.args.filePath;
        tw.files[path] = a.args.data;
        return a.args.filePath;
      },
      'load_project': (a) => {
        if (!(a.filePath in tw.files)) throw 'File not found';
        const data = tw.files[a.filePath];
        if (typeof data === 'string') throw 'expected value at line 1 column 1';
        return { data, path: '/canonical' + a.filePath };
      },
      'write_file': (a) => {
        if (tw.failWrite) throw tw.failWrite;
        tw.files[a.args.filePath] = { data: a.args.data, encoding: a.args.encoding ?? null };
        return true;
      },
      'list_projects': () => Object.keys(tw.files).filter((path) => path.endsWith('.twkm') || path.endsWith('.json')).map((path) => {
        const data = tw.files[path] ?? {};
        return { name: path.split('/').pop(), path, modified: (tw.modified ?? {})[path] ?? Date.now(),
          cloudProjectId: data.cloudProjectId ?? null, cloudSync: data.cloudSync !== false };
      }),
      'delete_project': (a) => {
        if (tw.refuseDelete) throw tw.refuseDelete;
        delete tw.files[a.filePath];
        return true;
      },
      'get_last_project': () => tw.last,
      'plugin:updater|check': () => {
        if (tw.updateCheckError) throw tw.updateCheckError;
        return tw.update ? { version: tw.update.version, body: '', date: '' } : null;
      },
      'plugin:updater|download_and_install': () => {
        if (tw.update && tw.update.downloadError) throw tw.update.downloadError;
        return null;
      },
      'plugin:updater|install': () => null,
      'store_refresh_token': (a) => { tw.refreshToken = a.token; return true; },
      'get_refresh_token': () => tw.refreshToken ?? null,
      'delete_refresh_token': () => { tw.refreshToken = null; return true; },
      'save_last_project': (a) => { tw.last = a.info; return true; },
    };
    let nextId = 1;
    const held = {};
    tw.release = (cmd) => { const go = held[cmd]; delete held[cmd]; if (go) go(); return !!go; };
    window.__TW_SHELL__ = Object.freeze({
      invoke(cmd, args) {
        tw.calls.push({ cmd, args: args ?? {} });
        const answer = answers[cmd];
        if (!answer) return Promise.reject('Command ' + cmd + ' not found');
        const run = () => { try { return Promise.resolve(answer(args ?? {})); } catch (e) { return Promise.reject(e); } };
        if ((tw.hold ?? []).includes(cmd)) return new Promise((ok) => { held[cmd] = () => ok(run()); });
        return run();
      },
      transformCallback() { return nextId++; },
    });
    if (tw.bridgeGoneAfterStart) {
      let api;
      let on = true;
      Object.defineProperty(window, 'electronAPI', {
        configurable: true,
        get: () => (on ? api : undefined),
        set: (v) => { api = v; queueMicrotask(() => { on = false; }); },
      });
    }
  })();`;
}
