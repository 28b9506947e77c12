// Brainstorm mode in Chromium: an idea grows branches under the selected node and offers follow-up
// ideas; the service's refusals show their lines; offline the box and the mode are unavailable.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath } from './harness';
import type { FixtureSite } from './canvasFixturePage';
import { buildMindfulPage, chooseMode, mapOutline, openMindful, type ServiceAnswer, type ServiceCall } from './mindfulPage';

let site: FixtureSite;
beforeAll(async () => { site = await buildMindfulPage(); }, 120_000);
afterAll(async () => { await site?.close(); });

const ideaBox = (page: Page) => page.locator('.brainstorm-textarea');

const growth: ServiceAnswer = {
  body: {
    branches: [
      { text: 'Morning routine', children: [{ text: 'Stretch for ten minutes' }, { text: 'Plan the day' }] },
      { text: 'Evening wind-down', children: [{ text: 'No screens after nine' }] },
    ],
    extend: [{ match: 'central topic', children: [{ text: 'Track sleep' }] }],
    suggestions: ['Weekly review habit', 'Habit tracking apps'],
  },
};

async function loadMap(page: Page) {
  await page.evaluate(() => window.__mindful!.documentStore.getState().loadFromData({
    projectName: 'Habits',
    root: { id: 'root', text: 'Central Topic', children: [{ id: 'habits', text: 'Better habits', children: [] }] },
  }));
  await page.waitForSelector('.mind-map-node[data-node-id="habits"]');
}

test('an idea grows branches under the selected node, and a suggestion chip sends itself', async () => {
  const s = await openMindful(site, {
    signedIn: true,
    service: (call: ServiceCall) => (call.path === '/api/brainstorm' ? { ...growth, delayMs: 300 } : undefined),
  });
  try {
    const { page } = s;
    await loadMap(page);
    await page.locator('.mind-map-node[data-node-id="habits"] .node-shape').click();
    await chooseMode(page, 'Brainstorm');
    const submit = page.locator('.brainstorm-submit');
    expect(await submit.isDisabled()).toBe(true);
    await ideaBox(page).fill('Sleep better and wake up with energy');
    await ideaBox(page).press('Enter');
    // while the request runs: the spinner, everything disabled
    await page.waitForSelector('.brainstorm-submit.loading .brainstorm-spinner');
    expect(await ideaBox(page).isDisabled()).toBe(true);
    await expect.poll(() => mapOutline(page)).toEqual([
      ['Better habits', ['Morning routine', 'Evening wind-down']],
      ['Track sleep', []],
    ]);
    expect(s.callsTo('/api/brainstorm')[0]).toMatchObject({
      auth: 'Bearer test-token',
      body: { idea: 'Sleep better and wake up with energy', mapContext: 'Better habits', parentText: 'Better habits' },
    });
    const colours = await page.evaluate(() => window.__mindful!.documentStore.getState().root.children[0].children
      .map((c) => [c.style.backgroundColor, c.style.textColor, c.children.map((k) => k.text)]));
    expect(colours).toEqual([
      ['#4a9eff', '#ffffff', ['Stretch for ten minutes', 'Plan the day']],
      ['#34d399', '#ffffff', ['No screens after nine']],
    ]);
    expect(await ideaBox(page).inputValue()).toBe('');
    expect(await page.locator('.brainstorm-suggestions-label').textContent()).toBe('Explore further:');
    expect(await page.locator('.brainstorm-chip').allTextContents()).toEqual(['Weekly review habit', 'Habit tracking apps']);
    await page.screenshot({ path: shotPath('brainstorm-panel') });
    // one history step for the whole answer
    await page.keyboard.press('Control+z');
    expect(await mapOutline(page)).toEqual([['Better habits', []]]);
    await page.keyboard.press('Control+y');

    await page.locator('.brainstorm-chip', { hasText: 'Weekly review habit' }).click();
    await expect.poll(() => s.callsTo('/api/brainstorm').length).toBe(2);
    expect(s.callsTo('/api/brainstorm')[1].body).toMatchObject({ idea: 'Weekly review habit', parentText: 'Better habits' });
    expect(await page.locator('.brainstorm-chip').count()).toBe(0); // cleared while it runs
    await expect.poll(() => page.locator('.brainstorm-chip').count()).toBe(2);
  } finally {
    await s.close();
  }
});

test('refusals and failures show their line and keep the idea; a deleted parent is not reported as success', async () => {
  const answers: ServiceAnswer[] = [
    { status: 429, body: { error: 'Too many requests' } },
    { status: 401, body: { error: 'Invalid token' } },
    { status: 500, body: { error: 'Model unavailable' } },
    { status: 502, body: {} },
    { delayMs: 600, body: { branches: [{ text: 'Never placed' }], suggestions: ['Try this next'] } },
  ];
  const s = await openMindful(site, { signedIn: true, service: (call) => (call.path === '/api/brainstorm' ? answers.shift() : undefined) });
  try {
    const { page } = s;
    await loadMap(page);
    await page.evaluate(() => window.__mindful!.documentStore.getState().selectNode(null));
    await chooseMode(page, 'Brainstorm');
    const error = page.locator('.brainstorm-error');
    for (const line of ['Rate limit reached \u2014 try again in a minute', 'Sign in to use brainstorm', 'Model unavailable', 'Request failed']) {
      await ideaBox(page).fill('Grow a garden');
      await ideaBox(page).press('Enter');
      await expect.poll(() => error.textContent()).toBe(line);
      expect(await ideaBox(page).inputValue()).toBe('Grow a garden');
      if (line.startsWith('Rate')) await page.screenshot({ path: shotPath('brainstorm-rate-limit') });
    }
    // nothing selected: the request names no parent text and grows from the root
    expect(s.callsTo('/api/brainstorm')[0].body).toMatchObject({ parentText: null });

    await page.locator('.mind-map-node[data-node-id="habits"] .node-shape').click();
    await ideaBox(page).press('Enter');
    await page.waitForSelector('.brainstorm-submit.loading');
    await page.evaluate(() => window.__mindful!.documentStore.getState().deleteNode('habits'));
    await expect.poll(() => error.textContent()).toContain('deleted');
    expect(await ideaBox(page).inputValue()).toBe('Grow a garden');
    expect(await mapOutline(page)).toEqual([]);
    expect(await page.locator('.brainstorm-chip').allTextContents()).toEqual(['Try this next']);
  } finally {
    await s.close();
  }
});

test('offline the box says so and cannot send; the mode switcher no longer offers Brainstorm', async () => {
  const s = await openMindful(site, { signedIn: true });
  try {
    const { page } = s;
    await chooseMode(page, 'Brainstorm');
    await ideaBox(page).fill('Plan a trip');
    await s.context.setOffline(true);
    await expect.poll(() => ideaBox(page).getAttribute('placeholder')).toBe('Brainstorm requires an internet connection');
    expect(await ideaBox(page).isDisabled()).toBe(true);
    expect(await page.locator('.brainstorm-submit').isDisabled()).toBe(true);
    expect(await page.locator('.mode-switcher .mode-btn', { hasText: 'Brainstorm' }).isDisabled()).toBe(true);
    await page.screenshot({ path: shotPath('brainstorm-offline') });
    expect(s.callsTo('/api/brainstorm')).toEqual([]);
  } finally {
    await s.close();
  }
});
