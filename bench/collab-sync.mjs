// Live collaboration on a large project: two people (two browser contexts in headless Chromium) on one
// cloud project of the service stand-in, over loopback. Medians over several renames of a drawn node of:
//   edit->drawn  Enter in one page's editor (the event's time) -> the frame that draws the new text in the
//                other page (both on the pages' shared clock); includes the 50 ms push delay
//   bytes/edit   what the editing page sent over its socket per rename (the update and the edit lock's
//                awareness changes)
//   reconnect->presence  one page's socket is cut while that person edits a node: from the stand-in
//                accepting the page's new socket to the other page drawing the person's avatar and lock
//                badge again (capped at 10 s)
//
// Run: npx vite build && node bench/collab-sync.mjs        SIZES=1000,10000 EDITS=9 choose what runs.
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const root = fileURLToPath(new URL('..', import.meta.url));
process.chdir(root);
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;
const { openAs, startSharedProject, ann, bob, centreOf, memberId, stripAvatar, waitSynced } = await load('tests/e2e/collabPage.ts');

const sizes = (process.env.SIZES ?? '10000').split(',').map(Number);
const edits = Number(process.env.EDITS ?? 9);
const reconnects = Number(process.env.RECONNECTS ?? 3);
const presenceCapMs = 10_000;

/**
 * Cuts Ann's socket while she edits the root; resolves with the milliseconds from the stand-in accepting
 * her page's new socket to the first frame of Bob's page that draws her avatar and lock badge again, or
 * what failed within the cap.
 */
async function reconnectToPresence(service, projectId, a, b) {
  const lock = '.mind-map-node[data-node-id="root"] .lock-indicator';
  const drawn = [stripAvatar(ann), lock];
  const before = await b.page.waitForFunction((sels) => sels.every((q) => document.querySelector(q)), drawn,
    { timeout: presenceCapMs }).catch(() => null);
  if (!before) return 'not drawn before the cut';
  const annId = memberId(service, ann);
  const cutAt = Date.now();
  service.collab.drop(projectId, annId);
  while (service.collab.openedAt(projectId, annId) <= cutAt) {
    if (Date.now() - cutAt > presenceCapMs) return 'no new socket';
    await new Promise((r) => setTimeout(r, 5));
  }
  const openedAt = service.collab.openedAt(projectId, annId);
  // The service dropped Ann's presence when her socket was cut, before it accepted the new one: what
  // Bob's page draws from here on is what her new socket published.
  const seenAt = await b.page.evaluate(([sels, cap]) => new Promise((resolve) => {
    const end = performance.now() + cap;
    const check = () => {
      if (sels.every((q) => document.querySelector(q))) resolve(performance.timeOrigin + performance.now());
      else if (performance.now() > end) resolve(null);
      else requestAnimationFrame(check);
    };
    check();
  }), [drawn, presenceCapMs]);
  return seenAt === null ? 'not seen' : Math.max(0, seenAt - openedAt);
}

/** A project of n nodes, breadth first, five children per node. */
function generatedProject(n) {
  const node = (i) => ({
    id: i === 0 ? 'root' : `n${i}`, text: i === 0 ? 'Large plan' : `Node ${i} idea text`, type: 'text', imageUrl: '',
    size: null, children: [], collapsed: false, notes: '', markers: [], formulas: {}, vars: {}, actions: [],
    style: { backgroundColor: null, textColor: null, borderColor: null, shape: 'rounded-rect', fontSize: null },
  });
  const nodes = [node(0)];
  for (let i = 1; i < n; i++) {
    const child = node(i);
    nodes[Math.floor((i - 1) / 5)].children.push(child);
    nodes.push(child);
  }
  return { version: 1, projectName: 'Large plan', root: nodes[0], relationships: [], boundaries: [], manualPositions: {},
    anchorOverrides: {} };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

for (const size of sizes) {
  const data = generatedProject(size);
  const { service, projectId } = await startSharedProject(data);
  const a = await openAs(service, ann, projectId, data, { synced: false });
  await waitSynced(a.page, 120_000);
  const b = await openAs(service, bob, projectId, data, { synced: false });
  await waitSynced(b.page, 120_000);
  const times = [];
  const bytes = [];
  try {
    await a.page.evaluate(() => {
      window.__enterAt = 0;
      addEventListener('keydown', (e) => { if (e.key === 'Enter') window.__enterAt = performance.timeOrigin + e.timeStamp; }, true);
    });
    for (let k = 0; k < edits; k++) {
      const text = `Renamed ${size} ${k}`;
      // The other page watches the node's text frame by frame.
      const seen = b.page.evaluate((t) => new Promise((resolve) => {
        const check = () => {
          const el = document.querySelector('.mind-map-node[data-node-id="root"] .node-text-content');
          if (el && el.textContent.trim() === t) resolve(performance.timeOrigin + performance.now());
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }), text);
      seen.catch(() => undefined);
      const c = await centreOf(a.page, 'root');
      await a.page.mouse.dblclick(c.x, c.y);
      await a.page.waitForSelector('.node-text-editing:focus');
      await a.page.keyboard.press('Control+A');
      await a.page.keyboard.type(text);
      const before = service.collab.bytesReceived();
      await a.page.keyboard.press('Enter');
      const drawnAt = await seen;
      const enterAt = await a.page.evaluate(() => window.__enterAt);
      times.push(drawnAt - enterAt);
      await a.page.waitForTimeout(300);
      bytes.push(service.collab.bytesReceived() - before);
    }
    console.log(`${size} nodes: edit->drawn median ${median(times).toFixed(1)} ms (min ${Math.min(...times).toFixed(1)}, `
      + `max ${Math.max(...times).toFixed(1)}), ${median(bytes)} bytes sent per edit`);

    // Ann edits the root while her socket is cut and comes back.
    await a.page.keyboard.press('Escape').catch(() => undefined);
    const edited = await centreOf(a.page, 'root');
    await a.page.mouse.dblclick(edited.x, edited.y);
    await a.page.waitForSelector('.node-text-editing:focus');
    const presence = [];
    for (let k = 0; k < reconnects; k++) {
      presence.push(await reconnectToPresence(service, projectId, a, b));
      // A cut before the page has synchronised again ends its connection ("Connection lost").
      await waitSynced(a.page, 60_000).catch(() => undefined);
      await a.page.waitForTimeout(500);
    }
    const seenOnes = presence.filter((ms) => typeof ms === 'number');
    console.log(`${size} nodes: reconnect->presence `
      + (seenOnes.length === presence.length
        ? `median ${median(seenOnes).toFixed(1)} ms (min ${Math.min(...seenOnes).toFixed(1)}, max ${Math.max(...seenOnes).toFixed(1)})`
        : `not seen within ${presenceCapMs} ms in ${presence.length - seenOnes.length} of ${presence.length} reconnects`)
      + ` [${presence.map((ms) => (typeof ms === 'number' ? ms.toFixed(0) : ms)).join(', ')}]`);
  } finally {
    await a.close();
    await b.close();
    await service.close();
  }
}
