import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MindMapNode } from './records';
import { collectSubtreeIds, findNode } from './tree';
import { createDocumentStore } from '../app/documentStore';
import { type DocumentStore } from './store';
import { showcaseDocument, showcaseLogo, showcaseNode, type ShowcaseKey } from './showcases';
import { fetchCache } from '../formulas/fetchCache';
import { fetchRefreshDelayMs, formulaPassDelayMs, startFormulaPass } from '../formulas/formulaStore';

const allNodes = (node: MindMapNode): MindMapNode[] => [node, ...node.children.flatMap(allNodes)];

describe('the showcase table', () => {
  // [key, projectName, root text, root's children, nodes in all, relationships]
  const table: [ShowcaseKey, string, string, number, number, number][] = [
    ['simple', 'Simple Showcase', 'Tarnwick', 5, 6, 0],
    ['automation', 'Automation Showcase', 'Project Dashboard', 7, 18, 1],
    ['sorting', 'Sorting Showcase', 'Startup Launch Plan', 6, 50, 3],
    ['scripting', 'Scripting Showcase', 'Action Scripts', 6, 8, 0],
  ];
  it.each(table)('%s opens with its name, root, node count and relationships', (key, name, rootText, children, nodes, rels) => {
    const store = createDocumentStore();
    store.getState().loadShowcase(key);
    const s = store.getState();
    expect(s.projectName).toBe(name);
    expect(s.root.text).toBe(rootText);
    expect(s.root.children).toHaveLength(children);
    expect(allNodes(s.root)).toHaveLength(nodes);
    expect(s.relationships).toHaveLength(rels);
    expect(s.root.id).toBe('root');
    expect(s.root.style).toEqual({ backgroundColor: '#ffffff', textColor: '#0a0a0a', borderColor: '#ffffff', shape: 'rounded-rect', fontSize: 20 });
    expect(s).toMatchObject({ boundaries: [], manualPositions: {}, anchorOverrides: {}, projectPath: null, cloudProjectId: null, isDirty: false });
    // every relationship is dashed and joins two nodes of the document
    const ids = new Set(collectSubtreeIds(s.root));
    for (const r of s.relationships) {
      expect(r.style.dashed).toBe(true);
      expect([ids.has(r.fromId), ids.has(r.toId)]).toEqual([true, true]);
    }
  });

  it.each(table.map(([key]) => key))('%s has fixed, unique ids and no cloud fields or version', (key) => {
    const doc = showcaseDocument(key);
    const ids = collectSubtreeIds(doc.root);
    expect(new Set(ids).size).toBe(ids.length);
    // Readable ids, not the random ten-character ones of created nodes.
    for (const id of ids) expect(id).toMatch(/^(root|[a-z]+(-[a-z]+)*|[a-z]+)$/);
    expect(Object.keys(doc).sort()).toEqual(['anchorOverrides', 'boundaries', 'manualPositions', 'projectName', 'relationships', 'root']);
  });

  it('names the documented ids', () => {
    const has = (key: ShowcaseKey, ...ids: string[]) => ids.forEach((id) => expect(findNode(showcaseDocument(key).root, id), id).not.toBeNull());
    has('simple', 'example-formatting', 'example-link', 'example-lists', 'example-image', 'example-code');
    has('automation', 'auto-design', 'auto-wireframes', 'auto-mockups', 'auto-review', 'auto-dev', 'auto-frontend', 'auto-backend',
      'auto-database', 'auto-summary', 'auto-counts', 'auto-tests', 'auto-codereview', 'auto-docs', 'auto-deploy', 'auto-color',
      'auto-anim', 'auto-fetch');
    has('sorting', 'sc-marketing', 'sc-product', 'sc-ops', 'sc-sales', 'sc-custsuccess', 'sc-research', 'sc-event', 'sc-core',
      'sc-qa', 'sc-pricing', 'sc-social');
    has('scripting', 'hero', 'slime', 'generator', 'fib', 'light', 'histogram', 'reset');
  });

  it('the Simple Showcase carries its logo as a 512 x 512 picture inside the document', () => {
    const image = findNode(showcaseDocument('simple').root, 'example-image')!;
    expect(image).toMatchObject({ type: 'image', imageUrl: showcaseLogo, size: { width: 160, height: 160 } });
    expect(showcaseLogo.startsWith('data:image/svg+xml,')).toBe(true);
    expect(decodeURIComponent(showcaseLogo)).toContain('width="512" height="512"');
  });

  it('the Sorting Showcase gives every node below the top a progress value; two carry two markers', () => {
    const below = allNodes(showcaseDocument('sorting').root).slice(1);
    expect(below.every((n) => typeof n.progress === 'number' && n.progress >= 0 && n.progress <= 100)).toBe(true);
    expect(below.filter((n) => n.markers.length === 2).map((n) => n.id).sort()).toEqual(['sc-mobile', 'sc-pricing']);
  });
});

describe('the Sorting Showcase shows each tool', () => {
  const order = (store: DocumentStore, id: string) => store.getState().findNode(id)!.children.map((c) => c.id);
  // [tool, node, expected order]
  const cases: [string, (s: ReturnType<DocumentStore['getState']>) => void, string, string[]][] = [
    ['Balance Branches', (s) => s.balanceTree('root'), 'root',
      ['sc-product', 'sc-marketing', 'sc-sales', 'sc-ops', 'sc-custsuccess', 'sc-research']],
    ['By Priority', (s) => s.sortChildren('sc-marketing', 'priority'), 'sc-marketing',
      ['sc-content', 'sc-event', 'sc-brand', 'sc-seo', 'sc-social', 'sc-email']],
    ['By Progress', (s) => s.sortChildren('sc-marketing', 'progress', 'desc'), 'sc-marketing',
      ['sc-brand', 'sc-seo', 'sc-social', 'sc-content', 'sc-event', 'sc-email']],
    // Sales and Research are both linked to Marketing: the three share the right side.
    ['Clean Relationships', (s) => s.cleanRelationshipLayout('root'), 'root',
      ['sc-sales', 'sc-product', 'sc-marketing', 'sc-ops', 'sc-research', 'sc-custsuccess']],
  ];
  it.each(cases)('%s', (_tool, run, id, expected) => {
    const store = createDocumentStore();
    store.getState().loadShowcase('sorting');
    run(store.getState());
    expect(order(store, id)).toEqual(expected);
  });
});

describe('showcaseNode', () => {
  it('merges the style over the default and always writes progress and progressLabel just before style', () => {
    const node = showcaseNode('A', { id: 'a', style: { backgroundColor: '#111', borderColor: '#222' } });
    expect(node.id).toBe('a');
    expect(node.style).toEqual({ backgroundColor: '#111', textColor: null, borderColor: '#222', shape: 'rounded-rect', fontSize: null });
    const keys = Object.keys(node);
    expect(keys.slice(-3)).toEqual(['progress', 'progressLabel', 'style']);
    expect([node.progress, node.progressLabel]).toEqual([undefined, undefined]);
    expect(showcaseNode('B').id).toMatch(/^[A-Za-z0-9_-]{10}$/);
  });
});

describe('the Automation Showcase computes', () => {
  let store: DocumentStore;
  let stop: () => void;
  const fetchMock = vi.fn(async (_url: string) => new Response('{"value": 42}'));

  beforeEach(() => {
    vi.useFakeTimers();
    fetchCache.clear();
    vi.stubGlobal('fetch', fetchMock);
    store = createDocumentStore();
    stop = startFormulaPass(store);
    store.getState().loadShowcase('automation');
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const result = (id: string, prop: string) => store.getState().formulaResults[id]?.[prop];

  it('roll-ups, colours, animations, counts and the fetched value', async () => {
    vi.advanceTimersByTime(formulaPassDelayMs);
    await vi.advanceTimersByTimeAsync(fetchRefreshDelayMs);
    expect(result('auto-design', 'progress')).toBeCloseTo(205 / 3);
    expect(result('auto-dev', 'progress')).toBe(60);
    expect(result('auto-design', 'style.borderColor')).toBe('#44aaff');
    expect(result('auto-color', 'style.backgroundColor')).toBe('#1a2a3a');
    expect(store.getState().formulaAnimations['auto-anim']).toBe('shake');
    expect(result('auto-summary', 'text')).toMatch(/^### Status\n- Design: 68%\n- Dev: 60%\n- Overall: \d+%$/);
    expect(result('auto-counts', 'text')).toBe('### Tasks\n\u2713 Done: 1\n\u27f3 In progress: 3\n\u25cb Total: 4');
    expect(result('auto-fetch', 'text')).toBe('### Random Number\n42\n\n*from Tarnwick API*');
    expect(result('auto-fetch', 'progress')).toBe(42);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(String(fetchMock.mock.calls[0][0])).toMatch(/\/api\/random$/);
    expect(store.getState().formulaErrors).toEqual({});
  });

  it('a finished design phase glows green through to the root and the summary', async () => {
    for (const id of ['auto-mockups', 'auto-review']) store.getState().setNodeProgress(id, 100);
    vi.advanceTimersByTime(formulaPassDelayMs);
    await vi.advanceTimersByTimeAsync(fetchRefreshDelayMs);
    expect(result('auto-design', 'progress')).toBe(100);
    expect(result('auto-design', 'style.borderColor')).toBe('#44ff88');
    expect(result('auto-summary', 'text')).toContain('- Design: 100%');
    const overall = result('root', 'progress') as number;
    expect(result('auto-summary', 'text')).toContain(`- Overall: ${Math.round(overall)}%`);
  });
});

describe('the Scripting Showcase demos do what their buttons say', () => {
  // Clicks run through the store as a click on the node runs them: one history step and a
  // published tree per click, the run's notifications and animations in the store.
  let store: DocumentStore;
  let root: MindMapNode;
  let notifications: string[];
  let animations: Record<string, unknown>;
  const warn = vi.spyOn(console, 'warn');
  const click = (id: string, times = 1) => {
    for (let i = 0; i < times; i++) {
      const before = store.getState();
      store.getState().executeNodeActions(id, 'onClick');
      const after = store.getState();
      expect(after.history).toHaveLength(before.history.length + 1);
      root = after.root;
      notifications = after.actionNotifications !== before.actionNotifications ? after.actionNotifications : [];
      animations = after.formulaAnimations;
    }
    // a run's messages go to the console's "[Action Script Errors]" warning: none here
    expect(warn).not.toHaveBeenCalled();
  };
  const node = (id: string) => findNode(root, id)!;
  const texts = (id: string) => node(id).children.map((c) => c.text);

  beforeEach(() => {
    vi.useFakeTimers();
    warn.mockClear();
    store = createDocumentStore();
    store.getState().loadShowcase('scripting');
    root = store.getState().root;
    notifications = [];
    animations = {};
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('Attack: damage, the strike back, a kill with its reward, the level-up at the new level', () => {
    click('hero');
    expect(node('slime')).toMatchObject({ text: 'Slime  HP: 20/30', progress: 67, vars: { hp: 20 } });
    expect(node('hero')).toMatchObject({ text: 'Lv.1 Hero | ATK 8 | XP 0/20', vars: { hp: 46 } });
    expect(animations).toEqual({ hero: 'pulse', slime: 'shake' });
    click('hero');
    // exactly a third of its hit points is not yet below it
    expect(node('slime')).toMatchObject({ progress: 33, style: { borderColor: '#ff4444' } });
    click('hero');
    expect(notifications).toEqual(['+15 XP  (Kill #1)']);
    expect(node('slime')).toMatchObject({ text: 'Slime  HP: 45/45', progress: 100, vars: { hp: 45, maxHp: 45, reward: 15 }, style: { borderColor: '#ff4444' } });
    expect(node('hero')).toMatchObject({ text: 'Lv.1 Hero | ATK 8 | XP 15/20', progress: 75, vars: { kills: 1, xp: 15 } });

    click('hero', 4);
    expect(node('slime')).toMatchObject({ text: 'Slime  HP: 5/45', progress: 11, style: { borderColor: '#ff2222' } });
    click('hero');
    expect(notifications).toEqual(['LEVEL UP! Lv.2 | ATK 11 | HP 60', '+15 XP  (Kill #2)']);
    expect(node('hero')).toMatchObject({ text: 'Lv.2 Hero | ATK 11 | XP 0/50', progress: 0, vars: { level: 2, xpNeeded: 50, maxHp: 60, hp: 60, atk: 11 } });
    expect(texts('hero')).toEqual(['Slime  HP: 60/60', 'Lv.2 Skill']);
    expect(node('slime').vars).toEqual({ hp: 60, maxHp: 60, reward: 20 });
    expect(animations.hero).toBe('glow');
  });

  it('Attack: a hero who falls is revived at full hit points', () => {
    store.getState().setNodeVar('hero', 'hp', 3);
    click('hero');
    expect(notifications).toEqual(['Hero fell! Revived at full HP.']);
    expect(node('hero').vars.hp).toBe(50);
    expect(animations.hero).toBe('shake');
  });

  it('Generate Project: three sections of 3, 4 and 3 tasks, once', () => {
    click('generator');
    expect(node('generator').text).toBe('Project Built!');
    expect(texts('generator')).toEqual(['Planning', 'Development', 'Testing']);
    const [planning, development, testing] = node('generator').children;
    expect(development.children.map((t) => t.text)).toEqual(['Task 1', 'Task 2', 'Task 3', 'Task 4']);
    expect(planning.children.map((t) => t.progress)).toEqual([100, 67, 33]);
    expect(testing.children[0].style).toMatchObject({ borderColor: '#aa44ff', textColor: '#ccc' });
    expect(planning.markers).toEqual(['star']);
    expect(notifications).toEqual(['Built 3 sections with 10 tasks using custom functions!']);
    click('generator');
    expect(notifications).toEqual(['Already generated! Click Reset All to clear.']);
    expect(node('generator').children).toHaveLength(3);
  });

  it("Fibonacci: the 13 numbers below 250 as children, once", () => {
    click('fib');
    expect(texts('fib')).toEqual([1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233].map((b, i) => `F${i} = ${b}`));
    expect(node('fib').children.map((c) => c.progress)).toContain(100);
    expect(node('fib').text).toBe('Fibonacci (13 terms)');
    expect(notifications).toEqual(['Generated 13 Fibonacci numbers with a while loop!']);
    click('fib');
    expect(notifications).toEqual(['Already generated! Click Reset All to clear.']);
    expect(node('fib').children).toHaveLength(13);
  });

  it('Next State: STOP, CAUTION, GO and back, with their colours and markers', () => {
    const look = () => [node('light').text, node('light').style.backgroundColor, node('light').style.borderColor, node('light').markers];
    click('light');
    expect(look()).toEqual(['CAUTION', '#3a3a1a', '#ffcc22', []]);
    click('light');
    expect(look()).toEqual(['GO', '#1a3a1a', '#44ff88', ['check']]);
    click('light');
    expect(look()).toEqual(['STOP', '#3a1a1a', '#ff2222', ['cross']]);
    expect(node('light').vars.state).toBe(0);
  });

  it('Generate Bars: eight bars replaced on every click', () => {
    const bars = (seed: number) => Array.from({ length: 8 }, (_, i) => (((seed * 7 + i * 13 + 3) * 17) % 100) + 1);
    click('histogram');
    expect(texts('histogram')).toEqual(bars(1).map((v) => `${v}%`));
    expect(node('histogram').children.map((c) => c.progress)).toEqual(bars(1));
    expect(node('histogram').text).toBe('Histogram #1');
    click('histogram');
    expect(texts('histogram')).toEqual(bars(2).map((v) => `${v}%`));
    expect(node('histogram').children[0].style.fontSize).toBe(12);
  });

  it('Reset Everything: after every demo the document is as built', () => {
    click('hero', 8);
    click('generator');
    click('fib');
    click('light');
    click('histogram', 2);
    click('reset');
    expect(notifications).toEqual(['All demos reset!']);
    expect(root).toEqual(showcaseDocument('scripting').root);
  });
});
